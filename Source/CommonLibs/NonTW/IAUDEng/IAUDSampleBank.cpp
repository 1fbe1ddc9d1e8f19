/*
 * Loads a sample bank, keeps its samples and buffers in numbered slots, and feeds the tracks that
 * stream from its file. A bank with a packet time keeps its file open and owns two work buffers,
 * one for raw packets and one for decoded sound. Each streaming track has an SStreamInstance that
 * records how far it has read; ProcessActiveStreams refills the used driver buffers from there.
 * Vorbis data is pulled by the decoder through callbacks, which find the bank through
 * g_pActiveSampleBank, so that pointer must be set before any decoder call.
 */
#include "NonTW/IAUDEng/IAUDSampleBank.h"

#include <cstdlib>
#include <cstring>

#include "NonTW/AudioDrv/AudioIAUD.h"
#include "NonTW/IAUDEng/CAudioBuffer.h"
#include "NonTW/IAUDEng/CSample.h"
#include "NonTW/IAUDEng/IAUDBankSlots.h"
#include "NonTW/IAUDEng/IAUDFile.h"
#include "NonTW/IAUDEng/IAUDResourceManager.h"
#include "NonTW/IAUDEng/IAUDVorbis.h"

// The bank whose file the stream decoders read while it refills.
IAUDSampleBank* g_pActiveSampleBank = nullptr;
// Tells which sample a track plays and how many loops it has left. ProcessActiveStreams does
// nothing while it is null.
IAUDStreamTracks* g_pStreamTracks = nullptr;

namespace {

// The key is the decoder's own address, by which ReadStreamFile finds the stream. The result is in
// bytes, which equals the item count because vorbisfile reads with an item size of 1.
size_t SampleBankOggRead(void* dest, size_t size, size_t count, void* key) {
  return g_pActiveSampleBank ? g_pActiveSampleBank->ReadStreamFile(dest, size * count, key) : 0;
}
// Failing the seek makes vorbisfile treat the data as unseekable, so it reads straight forward.
// That is why a loop reopens the decoder and does not rewind it.
int SampleBankOggSeek(void*, ogg_int64_t, int) { return -1; }
// fn_ov_clear calls this, but the file belongs to the bank and is shared by all its streams, so it
// stays open.
int SampleBankOggClose(void*) { return 0; }
long SampleBankOggTell(void*) { return 0; }
const ov_callbacks kSampleBankFileCallbacks = {SampleBankOggRead, SampleBankOggSeek, SampleBankOggClose,
                                               SampleBankOggTell};

// fn_ov_clear releases what the decoder holds but not the structure itself, hence the separate
// free. The pointer is nulled, so a second call does nothing.
void SampleBankFreeDecoder(SStreamInstance& s) {
  if (!s.pDecoder) return;
  if (fn_ov_clear) fn_ov_clear(static_cast<OggVorbis_File*>(s.pDecoder));
  free(s.pDecoder);
  s.pDecoder = nullptr;
}

}  // namespace

IAUDSampleBank::IAUDSampleBank() : IAUDSampleBank(0, 0) {}

// A packet time of 0 leaves the choice to the file's stri chunk; see UnArchiveObjectDataChunk.
IAUDSampleBank::IAUDSampleBank(uint32_t packetTime, int32_t forcedPreload)
    : m_dwPacketTime(packetTime), m_nForcePreload(forcedPreload) {
  SetChunk(IAUDFourCC("RIFF"), IAUDFourCC("isbf"));
  SetBank(this);
}

// Under the driver's exclusive mode: the timer thread may be asking about
// the tracks that play this bank's samples.
IAUDSampleBank::~IAUDSampleBank() {
  IAUDRenderInterface* driver = IAUDResourceManager::GetRenderInterface();
  if (driver) driver->BeginExclusiveMode();
  RemoveAllChildren();
  uint32_t slot = GetResourceIndex();
  // The slot is cleared only if it still holds this bank; another one may have taken the number.
  if (slot <= 255 && IAUDResourceManager::m_pSampleBanks[slot] == this) IAUDResourceManager::m_pSampleBanks[slot] = nullptr;
  for (int32_t i = 0; i < m_aStreams.GetElementCount(); ++i) SampleBankFreeDecoder(*m_aStreams.GetElementMember(i));
  m_aStreams.RemoveAllElements();
  if (g_pActiveSampleBank == this) g_pActiveSampleBank = nullptr;
  free(m_pPacketBuffer);
  free(m_pDecodeBuffer);
  m_pPacketBuffer = m_pDecodeBuffer = nullptr;
  // A bank with a packet time owns its file and closes it here; the loader closes the file of any
  // other bank.
  if (m_dwPacketTime && m_pFile) fclose(m_pFile);
  m_pFile = nullptr;
  if (driver) driver->EndExclusiveMode();
}

// ---------------------------------------------------------------- files

void IAUDSampleBank::ParseFile(void* file) {
  RiffChunk root;
  if (!DescendFile(file, &root, nullptr)) return;
  if (root.dwChunkId == IAUDFourCC("RIFF") && root.dwFormType == IAUDFourCC("isbf")) {
    // Set before the objects are read, so the bank already has its file while they load.
    m_pFile = static_cast<FILE*>(file);
    UnArchiveObject(file, root);
    // Only a streaming bank reads its file later; the loader closes the others.
    if (!m_dwPacketTime) m_pFile = nullptr;
  }
  AscendFile(file, &root);
}

void IAUDSampleBank::UnArchiveObjectDataChunk(void* file, RiffChunk& chunk) {
  if (chunk.dwChunkId == IAUDFourCC("indx")) return;
  IAUDBankObject::UnArchiveObjectDataChunk(file, chunk);
  if (chunk.dwChunkId == IAUDFourCC("stri") && chunk.dwSize >= 4) {
    uint32_t time = 0;
    // The base class has handled the chunk first and may have moved the file position.
    IAUDFileSeek(file, chunk.dwDataPosition);
    if (IAUDFileReadLongs(&time, 1, file) != 1) return;
    // All ones from the constructor turns streaming off even though the file asks for it. 0 takes
    // the file's time, and any other value overrides the file.
    if (m_dwPacketTime == 0xFFFFFFFFu)
      m_dwPacketTime = 0;
    else if (m_dwPacketTime == 0)
      m_dwPacketTime = time;
  }
}

void IAUDSampleBank::ProcessUnArchivedObject() {
  IAUDBankObject::ProcessUnArchivedObject();
  // An existing packet buffer is kept, so a second pass does not allocate again.
  if (!m_dwPacketTime || m_pPacketBuffer) return;
  // Sized for one packet of 48 kHz, 16-bit stereo. With a packet time of 100 that is 4800 frames,
  // or 19200 bytes. Larger packets are cut to this size later.
  uint32_t size = GetStreamPacketSize(48000, 2, 16, 32, 1.0f);
  m_pPacketBuffer = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
  m_pDecodeBuffer = static_cast<uint8_t*>(calloc(size ? size : 1, 1));
  // A failed allocation gives size 0, so the limits applied to packets later also come to 0.
  m_dwPacketSize = m_pPacketBuffer ? size : 0;
  m_dwDecodeSize = m_pDecodeBuffer ? size : 0;
}

void IAUDSampleBank::ArchiveObjectDataChunks(void* file) {
  IAUDBankObject::ArchiveObjectDataChunks(file);
  WriteLongChunk(file, IAUDFourCC("stri"), m_dwPacketTime);
}

IAUDContentObject* IAUDSampleBank::CreateContentObject(uint32_t type) {
  if (type == IAUDFourCC("samp")) return new CSample(this);
  if (type == IAUDFourCC("bfob")) return new CAudioBuffer(this);
  if (type == IAUDFourCC("fldr")) return new IAUDContentObject(this);
  return nullptr;
}

// The bytes for one packet time, times the ratio, rounded up to whole blocks. Time 100 at 22050
// Hz, mono, 16 bits, ratio 0.25 and block 36 gives 2205 frames, 1102 bytes, then 31 blocks or 1116
// bytes. Without a packet time the block size is returned as it is.
uint32_t IAUDSampleBank::GetStreamPacketSize(uint32_t rate, uint32_t channels, uint16_t bits, uint32_t block,
                                             float ratio) const {
  if (!m_dwPacketTime) return block;
  uint32_t frames = (uint32_t)(m_dwPacketTime * rate) / 1000;
  double raw = (double)frames * channels * ratio * (bits / 8);
  // A ratio read from a damaged bank can make the size absurd (or NaN): it
  // ends at the largest size, as any size past 32 bits does below.
  if (raw >= 4294967296.0) return 0xFFFFFFFFu;
  uint64_t bytes = raw > 0 ? (uint64_t)raw : 0;
  if (block) bytes = (bytes + block - 1) / block * block;
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes;
}

// ---------------------------------------------------------------- slots

int32_t IAUDSampleBank::AddNewSample(CSample* sample) { return iaudslots::BankAddNew(m_aSamples, sample); }
void IAUDSampleBank::AddSample(CSample* sample, uint32_t slot) { iaudslots::BankAddAt(m_aSamples, sample, slot); }
CSample* IAUDSampleBank::GetBankSample(uint32_t slot) { return iaudslots::BankGet(m_aSamples, slot); }
int32_t IAUDSampleBank::GetBankSampleSlotCount() { return iaudslots::BankSlotCount(m_aSamples); }

// The entries become null and are not removed, so the other samples keep the slots that references
// point to.
void IAUDSampleBank::NullOutSample(CSample* sample) {
  if (!sample) return;
  for (int32_t i = 0; i < m_aSamples.GetElementCount(); ++i)
    if (*m_aSamples.GetElementMember(i) == sample) *m_aSamples.GetElementMember(i) = nullptr;
  sample->SetResourceIndex(kIAUD_NO_INDEX);
}

int32_t IAUDSampleBank::AddNewAudioBuffer(CAudioBuffer* buffer) { return iaudslots::BankAddNew(m_aBuffers, buffer); }

// The buffer's resource index stays as it is.
void IAUDSampleBank::AddAudioBuffer(CAudioBuffer* buffer, uint32_t slot) {
  // A slot number past the limit is not used as an index, since padding up to it could make the
  // table huge; the buffer goes wherever BankAddNew puts it.
  if (slot >= iaudslots::kBankSlotLimit) {
    iaudslots::BankAddNew(m_aBuffers, buffer);
    return;
  }
  if ((int32_t)slot < m_aBuffers.GetElementCount()) {
    CAudioBuffer* old = *m_aBuffers.GetElementMember((int32_t)slot);
    // Putting a buffer back into its own slot must not remove it.
    if (old && old != buffer) {
      *m_aBuffers.GetElementMember((int32_t)slot) = nullptr;
      old->RemoveObject();
    }
    *m_aBuffers.GetElementMember((int32_t)slot) = buffer;
    return;
  }
  // Pads with nulls so that the buffer lands on its slot: with 2 entries and slot 5, nulls fill 2,
  // 3 and 4.
  CAudioBuffer* none = nullptr;
  while ((uint32_t)m_aBuffers.GetElementCount() < slot) m_aBuffers.AddElement(&none);
  m_aBuffers.AddElement(&buffer);
}

CAudioBuffer* IAUDSampleBank::GetAudioBuffer(uint32_t slot) { return iaudslots::BankGet(m_aBuffers, slot); }
int32_t IAUDSampleBank::GetBankBufferSlotCount() { return iaudslots::BankSlotCount(m_aBuffers); }

void IAUDSampleBank::NullOutBuffer(CAudioBuffer* buffer) {
  for (int32_t i = 0; i < m_aBuffers.GetElementCount(); ++i)
    if (*m_aBuffers.GetElementMember(i) == buffer) *m_aBuffers.GetElementMember(i) = nullptr;
}

// ---------------------------------------------------------------- streams

uint8_t* IAUDSampleBank::LoadFirstSamplePacket(uint32_t offset, uint32_t size) {
  if (!m_pPacketBuffer || !m_pFile) return m_pPacketBuffer;
  if (size > m_dwPacketSize) size = m_dwPacketSize;
  if (IAUDFileSeek(m_pFile, offset)) IAUDFileRead(m_pPacketBuffer, 1, size, m_pFile);
  return m_pPacketBuffer;
}

// Keeps the list ordered by file offset, then by bytes consumed, so a refill pass moves mostly
// forward through the file. The order is set on insertion and not renewed as streams advance.
void IAUDSampleBank::InsertStream(const SStreamInstance& instance) {
  for (int32_t i = 0; i < m_aStreams.GetElementCount(); ++i) {
    const SStreamInstance* s = m_aStreams.GetElementMember(i);
    if (s->dwDataOffset > instance.dwDataOffset ||
        (s->dwDataOffset == instance.dwDataOffset && s->dwConsumed >= instance.dwConsumed)) {
      m_aStreams.InsertElement(&instance, i);
      return;
    }
  }
  m_aStreams.AddElement(&instance);
}

// Later entries move down by one, so element pointers and indexes taken before the call must not
// be used after it.
void IAUDSampleBank::RemoveStream(int32_t i) {
  SampleBankFreeDecoder(*m_aStreams.GetElementMember(i));
  m_aStreams.RemoveElement(i);
}

// The consumed count starts at one packet, so the first refill reads from offset + packet; the
// track must already have the first packet.
void IAUDSampleBank::CreateTrackStreamInstance(int32_t track, uint32_t offset, uint32_t total, uint32_t packet,
                                               CSample* sample) {
  if (packet > m_dwPacketSize) packet = m_dwPacketSize;
  if (!packet) return;
  SStreamInstance s = {track, offset, packet, packet, total, sample, nullptr};
  InsertStream(s);
}

bool IAUDSampleBank::LoadAndCreateTrackOggStreamInstance(int32_t track, uint32_t packet, CSample* sample,
                                                         void** handle) {
  if (!sample || !m_pFile || !fn_ov_open_callbacks) return false;
  // Cut to both buffer sizes, because the decoded packet must fit the decode buffer.
  if (packet > m_dwPacketSize) packet = m_dwPacketSize;
  if (packet > m_dwDecodeSize) packet = m_dwDecodeSize;
  OggVorbis_File* decoder = static_cast<OggVorbis_File*>(calloc(1, sizeof(OggVorbis_File)));
  if (!decoder) return false;
  SStreamInstance s = {track, sample->GetDataFileOffset(), 0, packet, sample->GetCompressionInfo()->dwCompressedSize,
                       sample, decoder};
  // Inserted before the decoder is opened: opening reads the headers through ReadStreamFile, which
  // finds the stream by its decoder. The list holds a copy, so the local s does not see the
  // consumed count advance.
  InsertStream(s);
  IAUDFileSeek(m_pFile, s.dwDataOffset);
  g_pActiveSampleBank = this;
  if (fn_ov_open_callbacks(decoder, decoder, nullptr, 0, kSampleBankFileCallbacks) != 0) {
    // The instance stays and yields nothing; its decoder is not open.
    for (int32_t i = 0; i < m_aStreams.GetElementCount(); ++i) {
      if (m_aStreams.GetElementMember(i)->pDecoder == decoder) {
        free(decoder);
        m_aStreams.GetElementMember(i)->pDecoder = nullptr;
        break;
      }
    }
    return false;
  }
  // Decodes the first packet at once, so the track has sound before ProcessActiveStreams runs.
  uint32_t done = CSample::DecodeOggVorbis(decoder, reinterpret_cast<char*>(m_pDecodeBuffer), packet);
  IAUDRenderInterface* driver = IAUDResourceManager::GetRenderInterface();
  const SSampleInfo* info = sample->GetSampleInfo();
  if (!driver || !done) return false;
  return driver->LoadAudioStreamingSample(sample->GetSampleChannels(), info->wBits, info->dwRate, done,
                                          m_pDecodeBuffer, handle, true);
}

// Reads at the file's current position, so the caller must have moved it to the stream's place
// first. The read stops at the sample's compressed size, so a decoder cannot run into the next
// sample's data.
size_t IAUDSampleBank::ReadStreamFile(void* dest, size_t bytes, void* decoder) {
  if (!m_pFile) return 0;
  for (int32_t i = 0; i < m_aStreams.GetElementCount(); ++i) {
    SStreamInstance* s = m_aStreams.GetElementMember(i);
    if (s->pDecoder != decoder) continue;
    size_t left = s->dwTotal > s->dwConsumed ? s->dwTotal - s->dwConsumed : 0;
    size_t n = bytes < left ? bytes : left;
    size_t got = n ? IAUDFileRead(dest, 1, n, m_pFile) : 0;
    s->dwConsumed += (uint32_t)got;
    return got;
  }
  return 0;
}

// Both track and sample must match, so a track that has moved on to another sample keeps its new
// stream.
void IAUDSampleBank::KillTrackStream(int32_t track, CSample* sample) {
  for (int32_t i = 0; i < m_aStreams.GetElementCount(); ++i) {
    const SStreamInstance* s = m_aStreams.GetElementMember(i);
    if (s->lTrack == track && s->pSample == sample) {
      RemoveStream(i);
      return;
    }
  }
}

void IAUDSampleBank::ProcessActiveStreams() {
  IAUDRenderInterface* driver = IAUDResourceManager::GetRenderInterface();
  // These exits come before the exclusive mode is taken; the code after it has no early return, so
  // the mode is left again.
  if (!driver || !m_dwPacketTime || !m_pFile || !g_pStreamTracks) return;
  g_pActiveSampleBank = this;
  driver->BeginExclusiveMode();
  for (int32_t i = 0; i < m_aStreams.GetElementCount();) {
    SStreamInstance* s = m_aStreams.GetElementMember(i);
    // A stream lasts only while its track still plays the same sample. After a removal the next
    // stream sits at index i, so i is not advanced.
    if (!g_pStreamTracks->IsTrackPlaying(s->lTrack, nullptr, nullptr) || g_pStreamTracks->GetTrackSample(s->lTrack, nullptr) != s->pSample) {
      RemoveStream(i);
      continue;
    }
    CSample* sample = s->pSample;
    const uint32_t kind = sample->GetCompressionInfo()->dwKind;
    bool removed = false;
    // One packet is prepared for each buffer the driver has finished playing.
    long buffers = driver->GetTrackProcessedStreamBufferCount(s->lTrack);
    for (long n = 0; n < buffers && !removed; ++n) {
      // The streams share one file position, so it is set again before every packet.
      IAUDFileSeek(m_pFile, s->dwDataOffset + s->dwConsumed);
      if (kind == CSample::kSampleVorbis) {
        // A stream whose decoder failed to open stays listed but gives no data.
        if (!s->pDecoder || !m_pDecodeBuffer) break;
        uint32_t packet = s->dwPacket < m_dwDecodeSize ? s->dwPacket : m_dwDecodeSize;
        char* out = reinterpret_cast<char*>(m_pDecodeBuffer);
        uint32_t got = CSample::DecodeOggVorbis(s->pDecoder, out, packet);
        // A short decode means the data ran out. With loops left, the decoder starts again and the
        // rest of the same buffer is filled from the beginning, so the loop has no gap.
        if (got != packet && g_pStreamTracks->GetTrackLoopCount(s->lTrack) != 0) {
          OggVorbis_File* vf = static_cast<OggVorbis_File*>(s->pDecoder);
          fn_ov_clear(vf);
          s->dwConsumed = 0;
          // The structure is reused at the same address, so ReadStreamFile still matches the
          // stream by its decoder pointer.
          memset(vf, 0, sizeof(*vf));
          IAUDFileSeek(m_pFile, s->dwDataOffset);
          if (fn_ov_open_callbacks(vf, vf, nullptr, 0, kSampleBankFileCallbacks) != 0) {
            // A decoder that failed to open is freed without fn_ov_clear.
            free(vf);
            s->pDecoder = nullptr;
          }
          g_pStreamTracks->DecrementTrackLoopCount(s->lTrack);
          if (s->pDecoder) got += CSample::DecodeOggVorbis(s->pDecoder, out + got, packet - got);
        }
        driver->UpdateTrackStreamBuffer(s->lTrack, out, got);
        continue;
      }
      if (!m_pPacketBuffer) break;
      uint32_t packet = s->dwPacket < m_dwPacketSize ? s->dwPacket : m_dwPacketSize;
      uint32_t remaining = s->dwTotal > s->dwConsumed ? s->dwTotal - s->dwConsumed : 0;
      uint32_t len = packet < remaining ? packet : remaining;
      // Marks where the sample ends inside the packet; 0 means it does not end there. Here the
      // packet stops exactly at the end of the data.
      uint32_t split = packet == remaining ? remaining : 0;
      len = (uint32_t)IAUDFileRead(m_pPacketBuffer, 1, len, m_pFile);
      // With 10000 bytes in total, 8192 consumed and a packet of 4096, 1808 bytes are read, the
      // loop restarts and 2288 more follow. The split is then 1808 and the length 4096.
      if (packet > len && g_pStreamTracks->GetTrackLoopCount(s->lTrack) != 0) {
        s->dwConsumed = 0;
        g_pStreamTracks->DecrementTrackLoopCount(s->lTrack);
        IAUDFileSeek(m_pFile, s->dwDataOffset);
        uint32_t more = (uint32_t)IAUDFileRead(m_pPacketBuffer + len, 1, packet - len, m_pFile);
        split = len;
        len += more;
      }
      bool ok = false;
      if (kind == CSample::kSamplePCM) {
        ok = len && driver->UpdateTrackStreamBuffer(s->lTrack, m_pPacketBuffer, len);
      } else if (kind == CSample::kSampleADPCM && m_pDecodeBuffer) {
        int16_t* pcm = reinterpret_cast<int16_t*>(m_pDecodeBuffer);
        uint32_t decoded = 0;
        if (split) {
          decoded = sample->DecodeIMA4ADPCM(m_pPacketBuffer, split, pcm, m_dwDecodeSize);
          uint32_t whole = sample->GetIMA4ADPCMDecodeSize(s->dwTotal);
          // The last ADPCM block can decode to more than the real sound. If the whole decodes to
          // 10240 bytes and the sample has 10000, the last 240 are cut so they are not heard at
          // the loop or the end.
          uint32_t padding = whole > sample->GetSampleInfo()->dwPCMSize ? whole - sample->GetSampleInfo()->dwPCMSize : 0;
          decoded = decoded > padding ? decoded - padding : 0;
          if (len != split) {
            // Rounded down to an even byte, because the next part is written as 16-bit samples.
            uint32_t at = decoded & ~1u;
            decoded = at + sample->DecodeIMA4ADPCM(m_pPacketBuffer + split, len - split,
                                                   reinterpret_cast<int16_t*>(m_pDecodeBuffer + at),
                                                   m_dwDecodeSize - at);
          }
          ok = driver->UpdateTrackStreamBuffer(s->lTrack, m_pDecodeBuffer, decoded);
        } else {
          decoded = sample->DecodeIMA4ADPCM(m_pPacketBuffer, len, pcm, m_dwDecodeSize);
          ok = decoded && driver->UpdateTrackStreamBuffer(s->lTrack, m_pDecodeBuffer, decoded);
        }
      }
      // For a packet that did not wrap, the consumed count is unchanged, so the next buffer reads
      // the same bytes again.
      if (!ok) continue;
      // After a loop inside the packet only the bytes past the split count: 4096 - 1808 = 2288 of
      // the new round.
      s->dwConsumed += (split && len != split) ? len - split : len;
      // The data ended exactly with this packet: either the next loop starts from 0 or the stream
      // is finished.
      if (s->dwConsumed >= s->dwTotal) {
        if (g_pStreamTracks->GetTrackLoopCount(s->lTrack) != 0) {
          s->dwConsumed = 0;
          g_pStreamTracks->DecrementTrackLoopCount(s->lTrack);
        } else {
          RemoveStream(i);
          // The stream pointer is stale after the removal, so this flag ends the buffer loop and
          // keeps i on the stream that moved into its place.
          removed = true;
        }
      }
    }
    if (!removed) ++i;
  }
  driver->EndExclusiveMode();
}
