/*
 * Checks ADPCM decoding, sample loading and packet streaming against a fake driver that records
 * the bytes it receives. Helpers turn sample descriptions into a RIFF bank on disk, and
 * LoadSampleBank parses and completes it. Resident data reaches the driver at that point, while a
 * streamed sample sends its first packet when preloaded or attached. After that the tests play the
 * hardware: they set a fake track's processed count, call ProcessActiveStreams and compare the
 * refills with slices of the source. A track's sample must be set before the pass that is meant to
 * refill it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RecordingRender.h"
#include "IAUDTestSupport.h"
#include "NonTW/IAUDEng/CSample.h"
#include "NonTW/IAUDEng/IAUDResourceManager.h"
#include "NonTW/IAUDEng/IAUDSampleBank.h"
#include "SampleTestSupport.h"

namespace {

using namespace iaudtest;

// Ends a bank through RemoveObject in place of the default delete. unique_ptr skips the deleter
// for a null pointer, so there is no null check here.
struct SampleBankRemover {
  void operator()(IAUDContentObject* o) const { o->RemoveObject(); }
};
using LoadedSampleBankPtr = std::unique_ptr<IAUDSampleBank, SampleBankRemover>;

// The defaults describe a 16-bit mono PCM sample at 44100 Hz with no data. Both pcm and compressed
// are sizes in bytes, not frames; block is the size of one ADPCM block.
struct SampleDesc {
  uint32_t index = 0;
  uint32_t rate = 44100;
  uint32_t pcm = 0;
  uint16_t bits = 16;
  uint32_t channels = 1;
  uint32_t kind = CSample::kSamplePCM;
  uint32_t compressed = 0;
  uint32_t block = 0;
  // Kept as text because it is pasted unchanged into the bank description, which lets a test
  // choose the exact decimals that are parsed.
  const char* ratio = "1.0";
  uint32_t preload = 0;
  std::string dataFile;  // empty: no "data" chunk
  // Leaves the last float out of "cmpi", so the loader has to fall back on its default for
  // flStored.
  bool shortCmpi = false;
};

// Writes one sample as a LIST in the text form MakeRiff takes. The value order within "sinf" and
// "cmpi" is the binary layout the loader reads, so moving a value changes its meaning. The data
// chunk follows the chunks that describe its format.
std::string SampleList(const SampleDesc& d) {
  std::string s = "  LIST samp\n    chunk titl text \"S" + std::to_string(d.index) + "\"\n";
  s += "    chunk indx u32 " + std::to_string(d.index) + "\n";
  s += "    chunk sinf u32 0 0 " + std::to_string(d.rate) + " " + std::to_string(d.pcm) + " u16 " +
       std::to_string(d.bits) + " 0\n";
  s += "    chunk chnk u32 " + std::to_string(d.channels) + "\n";
  s += "    chunk prel u32 " + std::to_string(d.preload) + "\n";
  s += "    chunk cmpi u32 " + std::to_string(d.kind) + " 0 " + std::to_string(d.compressed) + " " +
       std::to_string(d.block) + " f32 " + d.ratio + (d.shortCmpi ? "" : " 0.75") + "\n";
  if (!d.dataFile.empty()) s += "    chunk data file " + d.dataFile + "\n";
  return s + "  end\n";
}

// Joins the sample lists under one "isbf" RIFF and builds it in dir. Files named by dataFile are
// written to the same directory before this call. Callers check for an empty path before they load
// the bank.
std::string BankFile(const TempDir& dir, const std::string& name, const std::vector<SampleDesc>& samples,
                     const std::string& extra = "") {
  std::string desc = "RIFF isbf\n" + extra;
  for (const SampleDesc& d : samples) desc += SampleList(d);
  return MakeRiff(dir, name, desc + "end\n");
}

// Without the i / 251 term the pattern would repeat every 256 bytes, and a packet read from the
// wrong offset could still match. With it, byte 0 is 0 while byte 256 is 1793 cut to 8 bits, which
// is 1.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(i * 7 + i / 251);
  return v;
}

// The range from + n must lie within v, since the iterators are not checked.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return std::vector<uint8_t>(v.begin() + (long)from, v.begin() + (long)(from + n));
}

// ---------------------------------------------------------------- ADPCM

std::vector<int16_t> DecodeMono(std::vector<uint8_t> block) {
  // A 36-byte mono block has a 4-byte header and 32 data bytes. That gives 64 nibbles plus the
  // header's predictor, so 65 samples or 130 bytes.
  std::vector<int16_t> out(65);
  EXPECT_EQ(CSample::DecodeMonoIMA4ADPCM(block.data(), (uint32_t)block.size(), out.data(), 130), 130u);
  return out;
}

// Builds a block whose header holds the start value and step index in little-endian order,
// followed by one chosen data byte and zeros. The index is signed so that tests can pass values
// outside 0 to 88. The low nibble of first is decoded before the high one: 0x9F gives F, then 9.
std::vector<uint8_t> MonoBlock(int16_t predictor, int16_t index, uint8_t first) {
  std::vector<uint8_t> b(36, 0);
  b[0] = (uint8_t)predictor;
  b[1] = (uint8_t)((uint16_t)predictor >> 8);
  b[2] = (uint8_t)index;
  b[3] = (uint8_t)((uint16_t)index >> 8);
  b[4] = first;
  return b;
}

TEST(IAUDSampleADPCM, DecodeSizes) {
  CSample mono(nullptr), stereo(nullptr), three(nullptr);
  // Channels come from "chnk"; a sample without a bank reads nothing else.
  TempDir dir;
  std::string path = MakeRiff(dir, "ch", "LIST samp\n chunk chnk u32 2\nend\n");
  ASSERT_FALSE(path.empty());
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  RiffChunk root;
  ASSERT_TRUE(IAUDContentObject::DescendFile(f, &root, nullptr));
  stereo.UnArchiveObject(f, root);
  fclose(f);
  // The mono sample has read no chunk, so this relies on one channel being the default. Sizes that
  // are not whole blocks give 0: 40 is no multiple of 36, and a stereo block takes 72 bytes.
  EXPECT_EQ(mono.GetIMA4ADPCMDecodeSize(36), 130u);
  EXPECT_EQ(mono.GetIMA4ADPCMDecodeSize(72), 260u);
  EXPECT_EQ(mono.GetIMA4ADPCMDecodeSize(40), 0u);
  EXPECT_EQ(stereo.GetIMA4ADPCMDecodeSize(72), 260u);
  EXPECT_EQ(stereo.GetIMA4ADPCMDecodeSize(36), 0u);
  std::vector<int16_t> out(130);
  std::vector<uint8_t> blocks(72, 0);
  // Decoding is all or nothing. A partial block, a null output or a buffer one byte short of the
  // 260 needed returns 0 rather than a shortened result.
  EXPECT_EQ(CSample::DecodeMonoIMA4ADPCM(blocks.data(), 40, out.data(), 260), 0u);
  EXPECT_EQ(CSample::DecodeMonoIMA4ADPCM(blocks.data(), 72, out.data(), 259), 0u);  // output too small
  EXPECT_EQ(CSample::DecodeMonoIMA4ADPCM(blocks.data(), 72, nullptr, 260), 0u);
  EXPECT_EQ(CSample::DecodeStereoIMA4ADPCM(blocks.data(), 36, out.data(), 260), 0u);
}

TEST(IAUDSampleADPCM, NibbleRule) {
  // Index 0 has step 7, so nibble 7 adds 15 * 7 / 8 = 13 and raises the index by 8. The next
  // nibble, 0, adds an eighth of step 16, giving 15.
  std::vector<int16_t> a = DecodeMono(MonoBlock(0, 0, 0x07));
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 13);
  EXPECT_EQ(a[2], 15);
  EXPECT_EQ(a[3], 16);  // nibble 0 at index 7 (step 14): the index after 0x07 is 7
  // Index 10 has step 19. Nibble F has the sign bit set and subtracts 15 * 19 / 8 = 35, giving
  // 965. The index is then 18 with step 41, and nibble 9 subtracts 3 * 41 / 8 = 15, giving 950.
  std::vector<int16_t> b = DecodeMono(MonoBlock(1000, 10, 0x9F));
  EXPECT_EQ(b[0], 1000);
  EXPECT_EQ(b[1], 965);
  EXPECT_EQ(b[2], 950);
  // Header indexes out of range are used as 0 and 88.
  EXPECT_EQ(DecodeMono(MonoBlock(0, -5, 0x07))[1], 13);
  EXPECT_EQ(DecodeMono(MonoBlock(0, 200, 0x01))[1], 3 * 32767 / 8);
  // Clamped at the top of the range.
  EXPECT_EQ(DecodeMono(MonoBlock(32000, 88, 0x07))[1], 32767);
}

TEST(IAUDSampleADPCM, StereoGroupsInterleave) {
  std::vector<uint8_t> b(72, 0);
  // A stereo block starts with one 4-byte header per channel, then alternates 4 bytes of left
  // nibbles with 4 of right. The output is interleaved by frame, so out[0] and out[1] are the two
  // predictors.
  b[0] = 100;  // left predictor 100, index 0
  b[4] = 0x18;
  b[5] = 0xFC;  // right predictor -1000, index 0
  b[8] = 0x07;  // left: 13 then +2
  b[12] = 0x01;  // right: +2 (3 * 7 / 8)
  std::vector<int16_t> out(130);
  ASSERT_EQ(CSample::DecodeStereoIMA4ADPCM(b.data(), 72, out.data(), 260), 260u);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], -1000);
  EXPECT_EQ(out[2], 113);   // pair 1 left
  EXPECT_EQ(out[3], -998);  // pair 1 right
  EXPECT_EQ(out[4], 115);   // pair 2 left
  EXPECT_EQ(out[5], -998);  // pair 2 right: nibble 0 at index 2 (step 9)
}

// ---------------------------------------------------------------- loading

TEST(IAUDSample, DurationAndSampleReference) {
  TempDir dir;
  SampleDesc mono, stereo;
  // At 44100 Hz, 88200 bytes of 16-bit mono last 1000 ms. The same bytes in stereo last half as
  // long.
  mono.pcm = stereo.pcm = 88200;
  stereo.channels = 2;
  stereo.index = 4;
  std::string path = BankFile(dir, "dur", {mono, stereo});
  ASSERT_FALSE(path.empty());
  FakeRenderDriver driver;
  IAUDSampleBank* bank = LoadSampleBank(path);
  IAUDResourceManager::AddSampleBank(bank, 3);
  ASSERT_NE(bank->GetBankSample(0), nullptr);
  ASSERT_NE(bank->GetBankSample(4), nullptr);
  EXPECT_EQ(bank->GetBankSample(0)->GetSampleInfo()->dwDuration, 1000u);
  EXPECT_EQ(bank->GetBankSample(4)->GetSampleInfo()->dwDuration, 500u);
  // The high half of the reference is the resource slot plus one, here 3 + 1, and the low half is
  // the sample's index in the bank.
  EXPECT_EQ(bank->GetBankSample(4)->GetSampleIndex(), (4u << 16) | 4u);
  // Slots run up to the highest index, so indexes 0 and 4 make five slots even though two samples
  // were loaded.
  EXPECT_EQ(bank->GetBankSampleSlotCount(), 5);
  // Adding null empties the slot, which ends this test's use of the raw bank pointer.
  IAUDResourceManager::AddSampleBank(nullptr, 3);
  EXPECT_EQ(IAUDResourceManager::GetResourceSampleBank(3), nullptr);
}

TEST(IAUDSample, ResidentPCMAndADPCMLoadWhatTheyHold) {
  TempDir dir;
  std::vector<uint8_t> pcm = Ramp(1000);
  WriteFileBytes(dir / "pcm.bin", pcm);
  std::vector<uint8_t> adpcm(72, 0);
  adpcm[4] = 0x07;
  adpcm[36 + 4] = 0x9F;
  WriteFileBytes(dir / "adpcm.bin", adpcm);
  SampleDesc p;
  p.pcm = 1000;
  p.dataFile = "pcm.bin";
  SampleDesc a;
  a.index = 1;
  a.kind = CSample::kSampleADPCM;
  a.compressed = 72;
  a.block = 36;
  // Two blocks decode to 260 bytes, so the recorded size trims the last 10.
  a.pcm = 250;  // the last block's padding is cut
  a.dataFile = "adpcm.bin";
  SampleDesc big = a;
  big.index = 2;
  big.pcm = 100000;  // more than the data decodes to: only what was decoded is handed over
  std::string path = BankFile(dir, "resident", {p, a, big});
  ASSERT_FALSE(path.empty());
  // Declared before the bank so that it is destroyed after it: the bank's teardown still calls
  // into the driver.
  FakeRenderDriver driver;
  LoadedSampleBankPtr bank(LoadSampleBank(path));
  ASSERT_EQ(driver.loads.size(), 3u);
  EXPECT_EQ(driver.loads[0]->bytes, pcm);
  EXPECT_FALSE(driver.loads[0]->streaming);
  EXPECT_EQ(driver.loads[0]->rate, 44100u);
  EXPECT_EQ(driver.loads[1]->bytes.size(), 250u);
  EXPECT_EQ(driver.loads[2]->bytes.size(), 260u);
  std::vector<int16_t> expect(130);
  CSample::DecodeMonoIMA4ADPCM(adpcm.data(), 72, expect.data(), 260);
  EXPECT_EQ(memcmp(driver.loads[2]->bytes.data(), expect.data(), 260), 0);
  EXPECT_EQ(driver.exclusiveDepth, 0);
  EXPECT_EQ(bank->GetBankSample(0)->GetCompressedData(), nullptr);  // data released once loaded
  // Fetched before the reset because the sample goes away with its bank. The fake load stays in
  // the driver's list, so its freed flag can still be read afterwards.
  void* handle = bank->GetBankSample(0)->GetSampleHandle();
  int entries = driver.exclusiveEntries;
  bank.reset();
  EXPECT_TRUE(static_cast<FakeLoad*>(handle)->freed);
  // Destroyed inside the driver's exclusive mode, away from the timer thread.
  EXPECT_EQ(driver.exclusiveEntries, entries + 1);
  EXPECT_EQ(driver.exclusiveDepth, 0);
}

TEST(IAUDSample, PreloadForcedByTheBankAndShortCompressionInfo) {
  TempDir dir;
  SampleDesc off, on;
  off.preload = 0;
  on.preload = 1;
  on.index = 1;
  on.shortCmpi = true;
  std::string path = BankFile(dir, "prel", {off, on});
  ASSERT_FALSE(path.empty());
  // A forced value of 1 turns preload on for both samples and 2 turns it off. The values 0 and 3
  // leave what each sample's "prel" chunk says.
  const struct {
    int32_t forced;
    uint32_t off, on;
  } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 0, 0}, {3, 0, 1}};
  for (const auto& c : cases) {
    LoadedSampleBankPtr bank(LoadSampleBank(path, 0, c.forced));
    ASSERT_NE(bank->GetBankSample(1), nullptr);
    EXPECT_EQ(bank->GetBankSample(0)->GetPreload(), c.off) << c.forced;
    EXPECT_EQ(bank->GetBankSample(1)->GetPreload(), c.on) << c.forced;
    // Sample 1 was written without its last "cmpi" float, so it shows the default of 0.4, while
    // sample 0 shows the stored 0.75.
    EXPECT_FLOAT_EQ(bank->GetBankSample(1)->GetCompressionInfo()->flStored, 0.4f);
    EXPECT_FLOAT_EQ(bank->GetBankSample(0)->GetCompressionInfo()->flStored, 0.75f);
  }
}

TEST(IAUDSample, VorbisLoadsExactlyWhatLibvorbisfileDecodes) {
  InitVorbisFile();
  std::vector<uint8_t> ogg = EncodeVorbisTone(0.5, 22050, 2);
  ASSERT_FALSE(ogg.empty());
  std::vector<uint8_t> pcm = DecodeVorbis(ogg);
  // Half a second of 16-bit stereo at 22050 Hz is about 44100 bytes. The check stops an empty or
  // cut reference decode from making the comparison below meaningless.
  ASSERT_GT(pcm.size(), 40000u);
  TempDir dir;
  WriteFileBytes(dir / "tone.ogg", ogg);
  SampleDesc v;
  v.kind = CSample::kSampleVorbis;
  v.rate = 22050;
  v.channels = 2;
  v.pcm = (uint32_t)pcm.size();
  v.compressed = (uint32_t)ogg.size();
  v.dataFile = "tone.ogg";
  SampleDesc small = v;
  small.index = 1;
  small.pcm = 1000;  // a recorded size too small: the decode stops at its bound
  std::string path = BankFile(dir, "ogg", {v, small});
  ASSERT_FALSE(path.empty());
  FakeRenderDriver driver;
  LoadedSampleBankPtr bank(LoadSampleBank(path));
  ASSERT_EQ(driver.loads.size(), 2u);
  EXPECT_EQ(driver.loads[0]->bytes, pcm);
  EXPECT_EQ(driver.loads[0]->channels, 2u);
  EXPECT_FALSE(driver.loads[0]->streaming);
  // The bound is twice the recorded size: 1000 recorded bytes let 2000 through.
  EXPECT_EQ(driver.loads[1]->bytes, Slice(pcm, 0, 2000));
}

// ---------------------------------------------------------------- streaming

TEST(IAUDSampleBank, PacketSizes) {
  IAUDSampleBank quarter(250, 0);
  // A packet is the byte rate times the packet time times the ratio, rounded up to whole blocks.
  // Here 44100 * 4 * 0.25 = 44100 bytes, which takes 1379 blocks of 32, or 44128.
  EXPECT_EQ(quarter.GetStreamPacketSize(44100, 2, 16, 32, 1.0f), 44128u);
  EXPECT_EQ(quarter.GetStreamPacketSize(22050, 1, 16, 32, 1.0f), 11040u);
  quarter.ProcessUnArchivedObject();
  // The buffers are sized for 48 kHz 16-bit stereo: 48000 * 4 * 0.25 = 48000 bytes.
  EXPECT_EQ(quarter.GetPacketBufferSize(), 48000u);
  EXPECT_EQ(quarter.GetDecodeBufferSize(), 48000u);
  IAUDSampleBank half(500, 0);
  // 500 ms of mono is 44100 bytes of PCM, or about 12212 bytes of ADPCM. Rounding up gives 340
  // blocks of 36, so a packet does not split a block.
  EXPECT_EQ(half.GetStreamPacketSize(44100, 1, 16, 36, 36.0f / 130.0f), 12240u);
  IAUDSampleBank resident;
  EXPECT_EQ(resident.GetStreamPacketSize(44100, 2, 16, 32, 1.0f), 32u);
  resident.ProcessUnArchivedObject();
  EXPECT_EQ(resident.GetPacketBufferSize(), 0u);
}

// A compression ratio read from a damaged bank: sizes past 32 bits end at
// the largest size, a NaN or negative ratio at nothing but the block.
TEST(IAUDSampleBank, PacketSizesOfAbsurdRatiosAreHeld) {
  IAUDSampleBank bank(250, 0);
  EXPECT_EQ(bank.GetStreamPacketSize(44100, 2, 16, 32, 3.0e38f), 0xFFFFFFFFu);
  // An ordinary-looking overflow: 44100 * 1.0e6 is about 4.4e10, well past the 32-bit limit.
  EXPECT_EQ(bank.GetStreamPacketSize(44100, 2, 16, 32, 1.0e6f), 0xFFFFFFFFu);
  EXPECT_EQ(bank.GetStreamPacketSize(44100, 2, 16, 32, std::numeric_limits<float>::infinity()), 0xFFFFFFFFu);
  EXPECT_EQ(bank.GetStreamPacketSize(44100, 2, 16, 32, std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(bank.GetStreamPacketSize(44100, 2, 16, 32, -2.0f), 0u);
}

TEST(IAUDSampleBank, PacketTimeFromStri) {
  TempDir dir;
  std::string with = MakeRiff(dir, "stri", "RIFF isbf\n chunk stri u32 500\nend\n");
  std::string without = MakeRiff(dir, "nostri", "RIFF isbf\n chunk titl text \"b\"\nend\n");
  ASSERT_FALSE(with.empty());
  ASSERT_FALSE(without.empty());
  const struct {
    const std::string* path;
    uint32_t made, expect;
  } cases[] = {{&with, 0xFFFFFFFFu, 0}, {&with, 0, 500}, {&with, 100, 100}, {&without, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    LoadedSampleBankPtr bank(LoadSampleBank(*c.path, c.made));
    EXPECT_EQ(bank->GetStreamPacketTimeLength(), c.expect) << c.made;
  }
}

// One sample of 100000 bytes that streams as packets of 40000, 40000 and 20000 when the bank is
// loaded with a 1000 ms packet time. Tests declare it before the bank, so its directory outlives
// the bank that streams from it.
struct StreamFixture {
  TempDir dir;
  std::vector<uint8_t> pcm = Ramp(100000);
  std::string path;
  StreamFixture() {
    WriteFileBytes(dir / "long.bin", pcm);
    SampleDesc d;
    d.rate = 20000;  // 1000 ms packets of 20000 mono frames: 40000 bytes
    d.pcm = 100000;
    d.dataFile = "long.bin";
    path = BankFile(dir, "stream", {d});
  }
};

TEST(IAUDSampleBank, PCMStreamsInPacketsAndEnds) {
  StreamFixture fx;
  ASSERT_FALSE(fx.path.empty());
  FakeRenderDriver driver;
  LoadedSampleBankPtr bank(LoadSampleBank(fx.path, 1000));
  CSample* sample = bank->GetBankSample(0);
  ASSERT_NE(sample, nullptr);
  EXPECT_TRUE(driver.loads.empty());  // nothing preloaded
  sample->AttachSample(5);
  ASSERT_EQ(driver.loads.size(), 1u);
  EXPECT_TRUE(driver.loads[0]->streaming);
  EXPECT_TRUE(driver.loads[0]->temporary);
  EXPECT_EQ(driver.loads[0]->bytes, Slice(fx.pcm, 0, 40000));
  EXPECT_EQ(driver.tracks[5].attached, driver.loads[0].get());
  ASSERT_EQ(bank->GetStreamInstanceCount(), 1);
  FakeTrack& track = driver.tracks[5];
  track.sample = sample;
  // Each processed buffer asks for one refill. The test sets the count again before the second
  // pass, standing in for a driver that has played another buffer.
  track.processed = 1;
  bank->ProcessActiveStreams();
  track.processed = 1;
  bank->ProcessActiveStreams();
  ASSERT_EQ(track.refills.size(), 2u);
  EXPECT_EQ(track.refills[0], Slice(fx.pcm, 40000, 40000));
  EXPECT_EQ(track.refills[1], Slice(fx.pcm, 80000, 20000));
  // The short third packet reached the end of the data with no loop left, so the stream is dropped
  // in that same pass.
  EXPECT_EQ(bank->GetStreamInstanceCount(), 0);
  EXPECT_EQ(driver.exclusiveDepth, 0);
}

TEST(IAUDSampleBank, PCMStreamWrapsOnALoop) {
  StreamFixture fx;
  ASSERT_FALSE(fx.path.empty());
  FakeRenderDriver driver;
  LoadedSampleBankPtr bank(LoadSampleBank(fx.path, 1000));
  CSample* sample = bank->GetBankSample(0);
  ASSERT_NE(sample, nullptr);
  sample->AttachSample(2);
  FakeTrack& track = driver.tracks[2];
  track.sample = sample;
  track.loops = 1;
  track.processed = 3;
  bank->ProcessActiveStreams();
  ASSERT_EQ(track.refills.size(), 3u);
  EXPECT_EQ(track.refills[0], Slice(fx.pcm, 40000, 40000));
  std::vector<uint8_t> wrap = Slice(fx.pcm, 80000, 20000);
  std::vector<uint8_t> head = Slice(fx.pcm, 0, 20000);
  // The refill that reaches the end is topped up from the start of the sample, 20000 bytes of
  // each, so the loop has no gap. Crossing the end uses up one loop.
  wrap.insert(wrap.end(), head.begin(), head.end());
  EXPECT_EQ(track.refills[1], wrap);
  EXPECT_EQ(track.loops, 0u);
  EXPECT_EQ(track.refills[2], Slice(fx.pcm, 20000, 40000));
  ASSERT_EQ(bank->GetStreamInstanceCount(), 1);
  // The count restarts at the wrap: 20000 bytes in the joined packet plus 40000 in the next, not
  // the 160000 sent in total.
  EXPECT_EQ(bank->GetStreamInstance(0)->dwConsumed, 60000u);
}

TEST(IAUDSampleBank, RefusedRefillsRepeatAndStoppedTracksEnd) {
  StreamFixture fx;
  ASSERT_FALSE(fx.path.empty());
  FakeRenderDriver driver;
  LoadedSampleBankPtr bank(LoadSampleBank(fx.path, 1000));
  CSample* sample = bank->GetBankSample(0);
  ASSERT_NE(sample, nullptr);
  sample->AttachSample(1);
  sample->AttachSample(0);
  FakeTrack& t0 = driver.tracks[0];
  FakeTrack& t1 = driver.tracks[1];
  t0.sample = t1.sample = sample;
  // A refused update must leave the stream's position where it was. If it moved on, the next
  // refill would start at 80000 and 40000 bytes would be lost.
  driver.refuseUpdates = true;
  t0.processed = 1;
  bank->ProcessActiveStreams();
  driver.refuseUpdates = false;
  t0.processed = 1;
  t1.processed = 1;
  bank->ProcessActiveStreams();
  ASSERT_EQ(t0.refills.size(), 1u);
  EXPECT_EQ(t0.refills[0], Slice(fx.pcm, 40000, 40000));  // the refused bytes again
  // Ordered by how far each has played: track 1 is now behind track 0.
  ASSERT_EQ(bank->GetStreamInstanceCount(), 2);
  // A track that has stopped loses its stream on the next pass, though no more data was requested
  // for it. KillTrackStream below ends the other one directly, without a pass.
  t1.playing = false;
  bank->ProcessActiveStreams();
  ASSERT_EQ(bank->GetStreamInstanceCount(), 1);
  EXPECT_EQ(bank->GetStreamInstance(0)->lTrack, 0);
  bank->KillTrackStream(0, sample);
  EXPECT_EQ(bank->GetStreamInstanceCount(), 0);
}

TEST(IAUDSampleBank, VorbisStreamsToTheWholeDecode) {
  InitVorbisFile();
  std::vector<uint8_t> ogg = EncodeVorbisTone(3.0, 44100, 2);
  ASSERT_FALSE(ogg.empty());
  std::vector<uint8_t> pcm = DecodeVorbis(ogg);
  TempDir dir;
  WriteFileBytes(dir / "long.ogg", ogg);
  SampleDesc v;
  v.kind = CSample::kSampleVorbis;
  v.channels = 2;
  v.pcm = (uint32_t)pcm.size();
  v.compressed = (uint32_t)ogg.size();
  v.dataFile = "long.ogg";
  std::string path = BankFile(dir, "oggstream", {v});
  ASSERT_FALSE(path.empty());
  FakeRenderDriver driver;
  LoadedSampleBankPtr bank(LoadSampleBank(path, 50));  // packets of 8832 bytes
  CSample* sample = bank->GetBankSample(0);
  ASSERT_NE(sample, nullptr);
  // Makes sure the encoded data is larger than one packet, so the test really exercises streaming.
  ASSERT_GT(v.compressed, bank->GetStreamPacketSize(44100, 2, 16, 32, 1.0f));
  sample->AttachSample(3);
  ASSERT_EQ(driver.loads.size(), 1u);
  EXPECT_TRUE(driver.loads[0]->streaming);
  std::vector<uint8_t> streamed = driver.loads[0]->bytes;
  FakeTrack& track = driver.tracks[3];
  track.sample = sample;
  // Three seconds come to about 60 packets, or some 30 passes at two refills each. The limit keeps
  // a stream that does not end from hanging the test.
  for (int frame = 0; frame < 10000; ++frame) {
    track.processed = 2;
    bank->ProcessActiveStreams();
    if (!track.refills.empty() && track.refills.back().empty()) break;
  }
  for (const auto& r : track.refills) streamed.insert(streamed.end(), r.begin(), r.end());
  EXPECT_EQ(streamed, pcm);
}

// Three mono blocks streamed one block a packet: the pass that ends on a
// packet boundary loses the last block's padding, never more than it decoded.
TEST(IAUDSampleBank, ADPCMStreamsBlocksAndCutsThePadding) {
  TempDir dir;
  std::vector<uint8_t> adpcm(108, 0);
  // A different first data byte in each block makes their decoded output differ, so a repeated or
  // misplaced block shows up.
  for (int b = 0; b < 3; ++b) adpcm[36 * b + 4] = (uint8_t)(0x07 + b);
  WriteFileBytes(dir / "blocks.bin", adpcm);
  std::vector<int16_t> whole(195);
  ASSERT_EQ(CSample::DecodeMonoIMA4ADPCM(adpcm.data(), 108, whole.data(), 390), 390u);
  const uint8_t* wholeBytes = reinterpret_cast<const uint8_t*>(whole.data());
  const struct {
    // Two packets of 130 bytes come before the last one. A recorded size of 300 leaves 300 - 260 =
    // 40 bytes of it. A size of 10 is already passed, so the last refill is empty, but the earlier
    // packets are not trimmed.
    uint32_t pcm, lastRefill;
  } cases[] = {{300, 40}, {10, 0}};
  for (const auto& c : cases) {
    SampleDesc d;
    d.rate = 65;  // 65 frames a 1000 ms packet: one block
    d.kind = CSample::kSampleADPCM;
    d.compressed = 108;
    d.block = 36;
    // Just under 36 / 130, so 130 bytes of PCM give slightly less than 36 and round up to one
    // block. A value slightly above would round up to two.
    d.ratio = "0.276923";
    d.pcm = c.pcm;
    d.dataFile = "blocks.bin";
    std::string path = BankFile(dir, "adpcm" + std::to_string(c.pcm), {d});
    ASSERT_FALSE(path.empty());
    FakeRenderDriver driver;
    LoadedSampleBankPtr bank(LoadSampleBank(path, 1000));
    CSample* sample = bank->GetBankSample(0);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(bank->GetStreamPacketSize(65, 1, 16, 36, 36.0f / 130.0f), 36u);
    sample->AttachSample(0);
    ASSERT_EQ(driver.loads.size(), 1u);
    EXPECT_EQ(driver.loads[0]->bytes, std::vector<uint8_t>(wholeBytes, wholeBytes + 130));
    FakeTrack& track = driver.tracks[0];
    track.sample = sample;
    track.processed = 2;
    bank->ProcessActiveStreams();
    ASSERT_EQ(track.refills.size(), 2u);
    EXPECT_EQ(track.refills[0], std::vector<uint8_t>(wholeBytes + 130, wholeBytes + 260));
    EXPECT_EQ(track.refills[1], std::vector<uint8_t>(wholeBytes + 260, wholeBytes + 260 + c.lastRefill));
    EXPECT_EQ(bank->GetStreamInstanceCount(), 0);
  }
}

// Packets beyond the bank's buffers (sized for 48 kHz stereo 16-bit) are cut.
TEST(IAUDSampleBank, LargerPacketsAreCutToTheBuffers) {
  TempDir dir;
  std::vector<uint8_t> pcm = Ramp(200000);
  WriteFileBytes(dir / "hi.bin", pcm);
  SampleDesc d;
  d.rate = 96000;
  d.channels = 2;
  d.pcm = 200000;
  d.dataFile = "hi.bin";
  std::string path = BankFile(dir, "hirate", {d});
  ASSERT_FALSE(path.empty());
  FakeRenderDriver driver;
  LoadedSampleBankPtr bank(LoadSampleBank(path, 250));
  // The computed size is 96000 * 4 * 0.25 = 96000 bytes, twice what the 48000-byte buffers hold.
  ASSERT_EQ(bank->GetStreamPacketSize(96000, 2, 16, 32, 1.0f), 96000u);
  CSample* sample = bank->GetBankSample(0);
  ASSERT_NE(sample, nullptr);
  sample->AttachSample(0);
  ASSERT_EQ(driver.loads.size(), 1u);
  EXPECT_EQ(driver.loads[0]->bytes, Slice(pcm, 0, 48000));
  ASSERT_EQ(bank->GetStreamInstanceCount(), 1);
  EXPECT_EQ(bank->GetStreamInstance(0)->dwPacket, 48000u);
  driver.tracks[0].sample = sample;
  driver.tracks[0].processed = 1;
  bank->ProcessActiveStreams();
  ASSERT_EQ(driver.tracks[0].refills.size(), 1u);
  // The second packet starts at 48000, where the cut one ended, so cutting shortens each packet
  // without skipping data.
  EXPECT_EQ(driver.tracks[0].refills[0], Slice(pcm, 48000, 48000));
}

TEST(IAUDSampleBank, PreloadedStreamingSampleKeepsItsFirstPacket) {
  StreamFixture fx;
  ASSERT_FALSE(fx.path.empty());
  FakeRenderDriver driver;
  // The third argument forces preload on, so the first packet is loaded while the bank completes,
  // before any track asks for it. It is not marked temporary, unlike the packet loaded on attach,
  // which is why AttachSample can use it again.
  LoadedSampleBankPtr bank(LoadSampleBank(fx.path, 1000, 1));
  ASSERT_EQ(driver.loads.size(), 1u);
  EXPECT_TRUE(driver.loads[0]->streaming);
  EXPECT_FALSE(driver.loads[0]->temporary);
  EXPECT_EQ(driver.loads[0]->bytes, Slice(fx.pcm, 0, 40000));
  bank->GetBankSample(0)->AttachSample(0);
  EXPECT_EQ(driver.loads.size(), 1u);  // reused, not read again
  EXPECT_EQ(driver.tracks[0].attached, driver.loads[0].get());
  EXPECT_EQ(bank->GetStreamInstanceCount(), 1);
}

}  // namespace
