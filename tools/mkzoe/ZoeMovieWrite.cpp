// Writer of ".zoe" movie files.
#include "ZoeMovieWrite.h"

#include <algorithm>
#include <cstdio>

#include "NonTW/Zoet/ZoeAudio.h"
#include "TWUtil/ByteAppend.h"
#include "TWUtil/ByteOrder.h"

namespace zoeenc {

namespace {

// A frame's bytes: each track's packet (padded to a word) with its length,
// then the video data.
std::vector<uint8_t> FrameBytes(const MovieDescription& m, size_t k) {
  std::vector<uint8_t> out;
  for (const MovieTrack& t : m.tracks) {
    const std::vector<uint8_t>& p = t.packets[k];
    // Rounds up to a multiple of four, so 5 bytes become 8. The length written is the padded one,
    // so stepping over it lands on the next track's length.
    uint32_t padded = (uint32_t)((p.size() + 3) & ~(size_t)3);
    AppendLE32(out, padded);
    out.insert(out.end(), p.begin(), p.end());
    out.resize(out.size() + (padded - p.size()), 0);
  }
  out.insert(out.end(), m.video[k].begin(), m.video[k].end());
  // Keeps the length of each body a multiple of four, so frame offsets in WriteMovie have bit 0
  // free for the key flag.
  out.resize((out.size() + 3) & ~(size_t)3, 0);
  return out;
}

}  // namespace

std::vector<uint8_t> WriteMovie(const MovieDescription& m) {
  const uint32_t frames = (uint32_t)m.video.size();
  const uint32_t tracks = (uint32_t)m.tracks.size();
  for (const MovieTrack& t : m.tracks)
    if (t.packets.size() != frames) return {};
  std::vector<std::vector<uint8_t>> bodies;
  for (uint32_t k = 0; k < frames; k++) bodies.push_back(FrameBytes(m, k));
  // Fixed fields, three words per track, then one index entry per frame plus the end: one track
  // and 8 frames give 44 + 12 + 36 = 92.
  const uint32_t first = 44 + 12 * tracks + 4 * (frames + 1);
  std::vector<uint32_t> offsets(frames + 1);
  uint64_t at = first;
  for (uint32_t k = 0; k < frames; k++) {
    offsets[k] = (uint32_t)at;
    at += bodies[k].size();
  }
  // The zeros join the last body after its offset is fixed and before `largest` is taken, which
  // therefore counts them. With no frames there is no body to hold them.
  if (m.padTo) {
    if (m.padTo < at || frames == 0) return {};
    bodies.back().resize(bodies.back().size() + (m.padTo - at), 0);
    at = m.padTo;
  }
  offsets[frames] = (uint32_t)at;
  uint32_t largest = 0;
  for (const std::vector<uint8_t>& b : bodies) largest = std::max(largest, (uint32_t)b.size());

  std::vector<uint8_t> out;
  out.insert(out.end(), {'Z', 'O', 'E', (uint8_t)m.letter});
  AppendLE32(out, (uint32_t)at - 8);
  AppendLE32(out, frames);
  AppendLE32(out, largest);
  AppendLE32(out, frames);
  AppendLE32(out, m.width);
  AppendLE32(out, m.height);
  AppendLE32(out, m.rate);
  AppendLE32(out, m.divisor);
  AppendLE32(out, m.fileFlags);
  AppendLE32(out, tracks);
  for (const MovieTrack& t : m.tracks) {
    uint32_t most = 0;
    for (const std::vector<uint8_t>& p : t.packets) most = std::max(most, p.size() >= 4 ? GetLE32(p.data()) : 0u);
    AppendLE32(out, most);
  }
  for (const MovieTrack& t : m.tracks) AppendLE32(out, t.word);
  for (const MovieTrack& t : m.tracks) AppendLE32(out, (uint32_t)t.id);
  // The extra last entry is the end of the data and carries no key bit. Frames beyond the end of
  // `key` count as not key.
  for (uint32_t k = 0; k <= frames; k++) AppendLE32(out, offsets[k] | (k < frames && k < m.key.size() && m.key[k] ? 1u : 0u));
  for (const std::vector<uint8_t>& b : bodies) out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::vector<std::vector<uint8_t>> PacketiseSound(const std::vector<std::vector<uint8_t>>& soundFrames,
                                                 uint32_t frameYield, uint64_t totalBytes, uint32_t movieFrames,
                                                 uint64_t bytesPerSecond, uint32_t rate, uint32_t divisor) {
  std::vector<std::vector<uint8_t>> packets(movieFrames);
  size_t next = 0;
  uint64_t yielded = 0;
  for (uint32_t k = 0; k < movieFrames; k++) {
    bool last = k + 1 == movieFrames;
    // Computed from the start of the movie each time, so rounding does not add up. At 44100 bytes
    // per second and 30 frames per second, 1470 bytes are due after frame 0 and 2940 after frame
    // 1; a yield of 2048 then puts one sound frame in each of the first three packets and none in
    // the fourth.
    uint64_t due = rate ? (uint64_t)(k + 1) * divisor * bytesPerSecond / rate : totalBytes;
    if (last || due > totalBytes) due = totalBytes;
    std::vector<uint8_t> body;
    uint64_t start = yielded;
    while (next < soundFrames.size() && yielded < due) {
      body.insert(body.end(), soundFrames[next].begin(), soundFrames[next].end());
      yielded += frameYield;
      next++;
    }
    // Both ends are clipped to the track length: with 5000 bytes in all and 4096 already yielded,
    // a further 2048 counts as 904.
    uint64_t count = std::min(yielded, totalBytes) - std::min(start, totalBytes);
    std::vector<uint8_t>& p = packets[k];
    p.resize(4);
    PutLE32(p.data(), (uint32_t)count);
    p.insert(p.end(), body.begin(), body.end());
  }
  return packets;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that the file is closed even after a short write; a failed close also
  // counts, since buffered bytes may be written only then.
  return fclose(f) == 0 && ok;
}

}  // namespace zoeenc
