/*
 * Turns the bytes of an animation file into joint and channel records that point straight into
 * those bytes. ReadHeader checks and decodes the header, then Walk goes through the joint tree and
 * reports what it finds to a Visitor. Version 200 data first passes through filters that rewrite
 * it into the layout of version 201, after which Builder makes the records. InitFromFile works on
 * local arrays and swaps them into the object once all checks have passed. DiscardData later cuts
 * an animation down to its root position keys, and ReloadData fills it again. The records hold raw
 * pointers, so the data must not move once they are built.
 */
#include "VERirezo/SkelAnim.h"

#include <cstdlib>
#include <cstring>

#include "Event/EEventAnim.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/BlendAnim.h"
#include "VERirezo/SkelAnimSample.h"

// Positions and scales are three floats, rotations four, and packed rotations 48 bits. An unknown
// kind gives 0, which would make a walk step over nothing, so Walk refuses such kinds before it
// asks for a size.
int SkelAnimValueSize(int eKind) {
  switch (eKind) {
    case CHANNEL_POS:
    case CHANNEL_SCALE:
      return 12;
    case CHANNEL_ROT:
      return 16;
    case CHANNEL_ROTCOMP:
      return 6;
  }
  return 0;
}

// Gives 14 for positions and scales, 18 for rotations and 8 for packed rotations. The channel
// classes and several loops below use these strides as plain numbers, so they must change
// together.
int SkelAnimKeySize(int eKind) { return 2 + SkelAnimValueSize(eKind); }

// ---------------------------------------------------------------------------
// Keyframe channels

int EKeyframeChannelUntyped::GetKeyTime(int i, int iKeySize) const { return GetLE16(m_pKeys + i * iKeySize); }

EVec3 EKeyframeChannelVec3::GetValue(float t, uint16_t* pHint) const { return SkelAnimSample::Vec3(*this, t, pHint); }

EQuat EKeyframeChannelQuat::GetValue(float t, uint16_t* pHint) const { return SkelAnimSample::Quat(*this, t, pHint); }

EQuat EKeyframeChannelQuatComp::GetValue(float t, uint16_t* pHint) const {
  return SkelAnimSample::QuatComp(*this, t, pHint);
}

// Null data writes zeros instead of copying. The array grows just when the write would pass its
// end, and m_uPos moves on afterwards, so successive calls append.
void EArrayWriter::StreamLow(void* data, unsigned bytes) {
  const unsigned uEnd = m_uPos + bytes;
  if ((int)uEnd > m_Array.Num()) m_Array.GrowTo((int)uEnd);
  if (data) memcpy(&m_Array[(int)m_uPos], data, bytes);
  else memset(&m_Array[(int)m_uPos], 0, bytes);
  m_uPos = uEnd;
}

// ---------------------------------------------------------------------------
// The joint data: one walk over the records serves the conversions of old
// files and the building of the channel records. Every count and length is
// checked against the bytes left; a failed check names its expression.

namespace SkelAnimFile {

// A bounded read position. Take compares the wanted size with the bytes left before it moves, so a
// huge length from the file yields null and leaves the cursor where it was, with no pointer
// arithmetic past the end.
struct Cursor {
  const unsigned char* p;
  unsigned uLeft;
  const unsigned char* Take(unsigned n) {
    if (n > uLeft) return nullptr;
    const unsigned char* r = p;
    p += n;
    uLeft -= n;
    return r;
  }
};

// Receives the parts of the tree in file order: a joint, its channel count, its channels, its
// child count, then the children in the same way. A visitor that writes out what it is given
// therefore reproduces the layout. Returning false from Joint or Channel stops the walk.
class Visitor {
public:
  virtual ~Visitor() {}
  // The joint's length field and name bytes.
  virtual bool Joint(int iJoint, const unsigned char* pBytes, unsigned uBytes) = 0;
  virtual void Count(uint16_t n) = 0;
  // A keyed channel (nKeys > 0, keys in the input layout) or a constant one
  // (nKeys 0, pKeys at the value).
  virtual bool Channel(int iJoint, int eKind, int nKeys, const unsigned char* pKeys) = 0;
};

// A depth-first walk that numbers joints as it meets them, so the root is 0 and a parent comes
// before its children. The flags state which layout the bytes are in, and they must match the
// filters that have already run.
struct Walk {
  bool bWideTimes;  // 32-bit key times
  bool bConstants;  // a key count of 0 marks a constant channel
  int iMaxJoints;
  int iJoints = 0;
  const char* szError = nullptr;

  bool Fail(const char* szExpr) {
    // The first failure is kept. Outer levels of the recursion may fail again on the way out
    // without hiding the real cause.
    if (!szError) szError = szExpr;
    return false;
  }
  // A failed read clears bOk and returns 0, while a good read leaves bOk alone. Several reads can
  // so be followed by a single test.
  uint16_t Get16(Cursor& c, bool& bOk) {
    const unsigned char* p = c.Take(2);
    if (!p) {
      bOk = Fail("uBytes <= uBytesLeft");
      return 0;
    }
    return GetLE16(p);
  }

  bool Joint(Cursor& c, Visitor& v) {
    // This also bounds the recursion, since iMaxJoints comes from a one-byte count and cannot
    // exceed 255.
    if (iJoints >= iMaxJoints) return Fail("m_Anims.Num() == m_Anims.Max()");
    const int iJoint = iJoints++;
    // Kept from before the length is taken, so that the visitor gets the length field and the name
    // as one run of 4 + uNameLen bytes.
    const unsigned char* pLen = c.p;
    const unsigned char* p = c.Take(4);
    if (!p) return Fail("uBytes <= uBytesLeft");
    const uint32_t uNameLen = GetLE32(p);
    const unsigned char* pName = c.Take(uNameLen);
    if (!pName) return Fail("uBytes <= uBytesLeft");
    // The closing zero matters later: InitFromFile uses the root's name in place as a C string.
    if (uNameLen == 0 || pName[uNameLen - 1] != 0) return Fail("iNameLen > 0 && szName[iNameLen - 1] == 0");
    if (!v.Joint(iJoint, pLen, 4 + uNameLen)) return Fail("m_ChannelHeaders.Num() == m_ChannelHeaders.Max()");
    bool bOk = true;
    const uint16_t nChannels = Get16(c, bOk);
    if (!bOk) return false;
    v.Count(nChannels);
    for (int i = 0; i < nChannels; ++i) {
      const uint16_t eKind = Get16(c, bOk);
      const uint16_t nKeys = Get16(c, bOk);
      if (!bOk) return false;
      if (eKind > CHANNEL_ROTCOMP) return Fail("false");
      const unsigned uValue = (unsigned)SkelAnimValueSize(eKind);
      unsigned uBytes = 0;
      if (nKeys == 0) {
        // Once RemoveConstants has run, no empty channel may remain, because GetFinalTime reads
        // key m_nKeys - 1. A constant channel that the header did not announce is caught here.
        if (!bConstants) return Fail("nKeys > 0");
        uBytes = uValue;
      } else {
        // Ten position keys take 160 bytes with wide times and 140 with short ones. The largest
        // case, 65535 keys of 20 bytes, stays far below the 32-bit limit.
        uBytes = nKeys * (uValue + (bWideTimes ? 4 : 2));
      }
      const unsigned char* pKeys = c.Take(uBytes);
      if (!pKeys) return Fail("uBytes <= uBytesLeft");
      if (!v.Channel(iJoint, eKind, nKeys, pKeys)) return Fail("m_ChannelHeaders.Num() == m_ChannelHeaders.Max()");
    }
    // The child count follows the channels, so all channels of a joint are reported before any of
    // its children. Builder relies on this.
    const uint16_t nChildren = Get16(c, bOk);
    if (!bOk) return false;
    v.Count(nChildren);
    for (int i = 0; i < nChildren; ++i) {
      if (!Joint(c, v)) return false;
    }
    return true;
  }
};

// Copies the joint data, changing channels where a filter wants to.
class Rewriter : public Visitor {
public:
  explicit Rewriter(EArray<unsigned char>& out) : m_Writer(out) {}
  bool Joint(int, const unsigned char* pBytes, unsigned uBytes) override {
    m_Writer.Stream(pBytes, uBytes);
    return true;
  }
  void Count(uint16_t n) override { Put16(n); }
  void Put16(uint16_t n) {
    unsigned char b[2];
    PutLE16(b, n);
    m_Writer.Stream(b, 2);
  }
  void PutVec3(const EVec3& v) {
    unsigned char b[12];
    PutLEFloat(b, v.x);
    PutLEFloat(b + 4, v.y);
    PutLEFloat(b + 8, v.z);
    m_Writer.Stream(b, 12);
  }
  // Expects 16-bit key times, so a filter that uses it must run after ChangeKeySize. With nKeys 0
  // the bare value is copied without a time.
  void Copy(int eKind, int nKeys, const unsigned char* pKeys) {
    Put16((uint16_t)eKind);
    Put16((uint16_t)nKeys);
    const unsigned uValue = (unsigned)SkelAnimValueSize(eKind);
    m_Writer.Stream(pKeys, nKeys ? nKeys * (uValue + 2) : uValue);
  }

  // Writes through a reference to the caller's array, which must outlive the filter.
  EArrayWriter m_Writer;
};

// 32-bit key times become 16-bit ones; constant channels stay as they are.
class ChangeKeySize : public Rewriter {
public:
  using Rewriter::Rewriter;
  bool Channel(int, int eKind, int nKeys, const unsigned char* pKeys) override {
    // Input keys lie uValue + 4 bytes apart and output keys uValue + 2, so a position key shrinks
    // from 16 bytes to 14.
    const unsigned uValue = (unsigned)SkelAnimValueSize(eKind);
    Put16((uint16_t)eKind);
    Put16((uint16_t)nKeys);
    if (!nKeys) {
      m_Writer.Stream(pKeys, uValue);
      return true;
    }
    for (int i = 0; i < nKeys; ++i) {
      const unsigned char* p = pKeys + i * (uValue + 4);
      // Keeps the low 16 bits of the time, so times up to 65535 come through unchanged.
      Put16((uint16_t)GetLE32(p));
      m_Writer.Stream(p + 4, uValue);
    }
    return true;
  }
};

// A constant channel becomes one key at time 0.
class RemoveConstants : public Rewriter {
public:
  RemoveConstants(EArray<unsigned char>& out, ESkelAnimHeader& header) : Rewriter(out), m_Header(header) {}
  bool Channel(int, int eKind, int nKeys, const unsigned char* pKeys) override {
    if (nKeys) {
      Copy(eKind, nKeys, pKeys);
      return true;
    }
    // Writes the kind, a key count of 1, the time 0 and then the value. A constant position grows
    // from 16 bytes to 18, its kind and count included.
    Put16((uint16_t)eKind);
    Put16(1);
    Put16(0);
    m_Writer.Stream(pKeys, (unsigned)SkelAnimValueSize(eKind));
    // Each converted channel is taken off the count the header announced for its kind. Packed
    // rotations have no such count. InitFromFile expects the sum to be zero after the walk.
    if (eKind == CHANNEL_POS) --m_Header.nNullPosKeys;
    else if (eKind == CHANNEL_ROT) --m_Header.nNullRotKeys;
    else if (eKind == CHANNEL_SCALE) --m_Header.nNullScaleKeys;
    return true;
  }
  // Refers to the caller's header, so the lowered counts are visible there as soon as the walk
  // ends.
  ESkelAnimHeader& m_Header;
};

// The root's position keys hold deltas: they become positions.
class RemoveDeltaTranslation : public Rewriter {
public:
  RemoveDeltaTranslation(EArray<unsigned char>& out, int eMode) : Rewriter(out), m_eMode(eMode) {}
  bool Channel(int iJoint, int eKind, int nKeys, const unsigned char* pKeys) override {
    // Joint 0 is the root, as Walk numbers it first. Other joints and other kinds pass through as
    // they are.
    if (iJoint != 0 || eKind != CHANNEL_POS) {
      Copy(eKind, nKeys, pKeys);
      return true;
    }
    Put16((uint16_t)eKind);
    Put16((uint16_t)nKeys);
    EVec3 vSum;
    for (int i = 0; i < nKeys; ++i) {
      const unsigned char* p = pKeys + i * 14;
      // Unless the mode is TRANS_XYZ, height is not summed: each key keeps its own y. Deltas in x
      // of 1, 2, 3 become 1, 3, 6, while y values of 5, 6, 7 stay 5, 6, 7; under TRANS_XYZ they
      // would become 5, 11, 18.
      if (m_eMode != TRANS_XYZ) vSum.y = 0.0f;
      vSum += EVec3(GetLEFloat(p + 2), GetLEFloat(p + 6), GetLEFloat(p + 10));
      m_Writer.Stream(p, 2);
      PutVec3(vSum);
    }
    return true;
  }
  int m_eMode;
};

// Builds the joint and channel records over data already in place.
class Builder : public Visitor {
public:
  Builder(EArray<EJointAnimShared>& anims, EArray<EKeyframeChannelUntyped>& channels)
      : m_Anims(anims), m_Channels(channels) {}
  bool Joint(int, const unsigned char*, unsigned) override {
    // The arrays must stay within their reserved size. Joint records point at channel records, and
    // growth could move those and leave the pointers dangling.
    if (m_Anims.Num() >= m_Anims.Max()) return false;
    const int i = m_Anims.Add();
    // Channels that the file leaves out stay null, which is how readers of the record tell that
    // they are absent.
    memset(&m_Anims[i], 0, sizeof(EJointAnimShared));
    return true;
  }
  void Count(uint16_t) override {}
  bool Channel(int, int eKind, int nKeys, const unsigned char* pKeys) override {
    if (m_Channels.Num() >= m_Channels.Max()) return false;
    const int i = m_Channels.Add();
    EKeyframeChannelUntyped& c = m_Channels[i];
    c.m_nKeys = c.m_nMaxKeys = (uint16_t)nKeys;
    // The keys are not copied. The pointer is good for as long as the bytes under the walk stay in
    // place.
    c.m_pKeys = pKeys;
    // The last joint added is the owner, since Walk reports a joint's channels before it goes down
    // to the children. If a kind appears twice in one joint, the later channel wins.
    EJointAnimShared& j = m_Anims[m_Anims.Num() - 1];
    switch (eKind) {
      case CHANNEL_POS: j.m_pPos = static_cast<const EKeyframeChannelVec3*>(&c); break;
      case CHANNEL_ROT: j.m_pRot = static_cast<const EKeyframeChannelQuat*>(&c); break;
      case CHANNEL_SCALE: j.m_pScale = static_cast<const EKeyframeChannelVec3*>(&c); break;
      case CHANNEL_ROTCOMP: j.m_pRotComp = static_cast<const EKeyframeChannelQuatComp*>(&c); break;
    }
    return true;
  }
  EArray<EJointAnimShared>& m_Anims;
  EArray<EKeyframeChannelUntyped>& m_Channels;
};

// Rewrites data through the filter into out and swaps the two on success, so data holds the result
// and can feed the next filter. On failure data is unchanged and szError names the check. After
// the swap the filter's writer refers to the old bytes, so a filter serves one run.
bool RunFilter(EArray<unsigned char>& data, const ESkelAnimHeader& header, bool bWide, bool bConstants,
               Rewriter& filter, EArray<unsigned char>& out, const char*& szError) {
  Walk w{bWide, bConstants, header.nJoints};
  Cursor c{data.GetData(), (unsigned)data.Num()};
  if (!w.Joint(c, filter)) {
    szError = w.szError;
    return false;
  }
  EArray<unsigned char>::Swap(data, out);
  return true;
}

// Header, from a stream at the magic. bytes receives the header's size.
bool ReadHeader(EStream& s, ESkelAnimHeader& h, uint16_t& nLength, unsigned& uBytes, const char* szName) {
  // Sized for the longer of the two headers. The first 8 bytes hold the magic and the version, and
  // the version decides how many more to read.
  unsigned char b[kSKELANIM_HEADER200];
  s.Stream(b, 8);
  if (s.Err() || GetLE32(b) != kSKELANIM_MAGIC) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not an animation file '%s'", szName);
    return false;
  }
  // Version 201 stores no null-key counts, so these must start at zero; ESkelAnim asserts on them
  // when it is built.
  memset(&h, 0, sizeof(h));
  h.fileVersion = GetLE32(b + 4);
  if (h.fileVersion == 201) {
    s.Stream(b + 8, kSKELANIM_HEADER201 - 8);
    uBytes = kSKELANIM_HEADER201;
  } else if (h.fileVersion == 200) {
    s.Stream(b + 8, kSKELANIM_HEADER200 - 8);
    uBytes = kSKELANIM_HEADER200;
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "Unsupported anim version 0x%x '%s'", h.fileVersion, szName);
    return false;
  }
  if (s.Err()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not an animation file '%s'", szName);
    return false;
  }
  if (h.fileVersion == 201) {
    const uint16_t eMode = GetLE16(b + 8);
    const uint8_t iFlags = b[12];
    // Mode and flags are merged into one word below, so they may not share a bit. Mode 2 with flag
    // 4 gives 6, while mode 2 with flag 2 is refused.
    if (eMode & iFlags) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s '%s'", "(header.eTranslateMode & header.iFlags) == 0", szName);
      return false;
    }
    nLength = GetLE16(b + 10);
    h.nJoints = b[13];
    memcpy(h.anChannels, b + 14, 3);
    h.eTranslateMode = eMode | iFlags;
  } else {
    // This header version gives no length here. Init works one out from the root's keys instead.
    nLength = 0;
    // The joint and channel counts are 32-bit fields in this version, and the low byte of each is
    // kept.
    h.nJoints = (uint8_t)GetLE32(b + 36);
    for (int i = 0; i < 3; ++i) h.anChannels[i] = (uint8_t)GetLE32(b + 40 + 4 * i);
    h.nNullPosKeys = GetLE32(b + 64);
    h.nNullRotKeys = GetLE32(b + 68);
    h.nNullScaleKeys = GetLE32(b + 72);
    h.eTranslateMode = GetLE32(b + 76);
  }
  return true;
}

}  // namespace SkelAnimFile

// ---------------------------------------------------------------------------

ESkelAnimShared::ESkelAnimShared()
    : m_pName(nullptr),
      m_pRootName(nullptr),
      m_iSize(0),
      m_nAnimLength(0),
      m_fBias(1.0f),
      m_iTimeStamp(0),
      m_iSkelRefCount(0),
      m_Anims(kMEMTYPE_Anim),
      m_ChannelHeaders(kMEMTYPE_Anim),
      m_Data(kMEMTYPE_Anim),
      m_pEventAnim(nullptr),
      m_pBlendAnimShared(nullptr),
      m_iPackOffset(0xFFFFFFFFu),
      m_iPackSize(0xFFFFFFFFu),
      m_bCommon(false),
      m_bReloadNeeded(false),
      m_bReloadInProgress(false) {
  memset(&m_Header, 0, sizeof(m_Header));
}

ESkelAnimShared::~ESkelAnimShared() {
  // The event track and the blend-shape animation go with the animation
  // once nothing plays them.
  delete m_pEventAnim;
  m_pEventAnim = nullptr;
  EASSERT(!m_pBlendAnimShared || m_pBlendAnimShared->GetRefCount() == 0);
  delete m_pBlendAnimShared;
  m_pBlendAnimShared = nullptr;
  StringFreePooled(m_pName, kMEMTYPE_Anim);
  StringFreePooled(m_pRootName, kMEMTYPE_Anim);
}

// Users of the blend-shape animation count as users of this one too, because the destructor
// deletes both together. With no skeletal users and two blend-shape users the result is 2.
int ESkelAnimShared::GetRefCount() const {
  return m_iSkelRefCount + (m_pBlendAnimShared ? m_pBlendAnimShared->GetRefCount() : 0);
}


// The time of the last root position key in memory. It works for a stub as well, since BuildStub
// places the kept keys at joint 0. Without such keys the result is 0.
int ESkelAnimShared::GetLoadedDeltaTransLength() const {
  if (m_Anims.Num() == 0 || !m_Anims[0].m_pPos) return 0;
  return m_Anims[0].m_pPos->GetFinalTime();
}

void ESkelAnimShared::SetRootName(const char* szName) {
  // The old name is freed before the new one is copied, so szName must not point at the current
  // root name.
  StringFreePooled(m_pRootName, kMEMTYPE_Anim);
  m_pRootName = StringDuplicatePooled(szName, kMEMTYPE_Anim);
}

void ESkelAnimShared::CalculateMemUsage() {
  // Counts reserved capacity rather than used elements, and leaves out the names. It must run
  // again after any change to the three arrays.
  m_iSize = m_Anims.Max() * (int)sizeof(EJointAnimShared) +
            m_ChannelHeaders.Max() * (int)sizeof(EKeyframeChannelUntyped) + m_Data.Max() +
            (int)sizeof(ESkelAnimShared);
}

bool ESkelAnimShared::Init(const char* szPath) {
  if (!szPath || !*szPath) return false;
  // The name is replaced before the file is opened, so it stays set even when loading fails and
  // the traces can show it.
  StringFreePooled(m_pName, kMEMTYPE_Anim);
  m_pName = StringDuplicatePooled(szPath, kMEMTYPE_Anim);
  EFile* pFile = gFile->Open(szPath, FILE_READ, kFILELOC_Default);
  if (!pFile) {
    g_ErrorManager.TraceMessagef(TT_Anim, "Could not open '%s'", szPath);
    return false;
  }
  const int iSize = pFile->GetFilesize();
  bool bOk;
  {
    EFileReader reader(pFile, kAUTOCLOSE_No);
    // A negative size must be caught before the cast, which would turn it into a very large
    // length.
    bOk = iSize >= 0 && InitFromFile(reader, (unsigned)iSize);
  }
  pFile->Close();
  // Version 200 gives no length, so the later end of the root's position and rotation keys is
  // used, and at least 1. Keys ending at 40 and 45 give 45.
  if (bOk && m_Header.fileVersion == 200) {
    int iLength = 1;
    if (m_Anims.Num() > 0 && m_Anims[0].m_pPos) iLength = MAX(iLength, m_Anims[0].m_pPos->GetFinalTime());
    if (m_Anims.Num() > 0 && m_Anims[0].m_pRot) iLength = MAX(iLength, m_Anims[0].m_pRot->GetFinalTime());
    m_nAnimLength = (uint16_t)iLength;
  }
  return bOk;
}

bool ESkelAnimShared::InitFromFile(EStream& reader, unsigned uSize) {
  using namespace SkelAnimFile;
  const char* szName = m_pName ? m_pName : "";
  ESkelAnimHeader header;
  uint16_t nLength = 0;
  unsigned uHeaderBytes = 0;
  if (uSize < 8 || !ReadHeader(reader, header, nLength, uHeaderBytes, szName)) {
    if (uSize < 8) g_ErrorManager.TraceMessagef(TT_Warning, "Not an animation file '%s'", szName);
    return false;
  }
  if (uSize < uHeaderBytes) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not an animation file '%s'", szName);
    return false;
  }
  const unsigned uDataSize = reader.BoundLength(uSize - uHeaderBytes);
  EArray<unsigned char> data(kMEMTYPE_Anim);
  data.GrowTo((int)uDataSize, true);
  if (uDataSize) reader.Stream(data.GetData(), uDataSize);
  const char* szError = nullptr;
  // Getting fewer bytes than the header and size promise counts as truncated data.
  if (reader.Err() || uDataSize != uSize - uHeaderBytes) szError = "uBytes <= uBytesLeft";

  // The order of the filters matters. Key times are narrowed first because Copy in the later
  // filters expects 16-bit times. Constants go next because the delta pass walks with bConstants
  // off and refuses channels without keys.
  if (!szError && header.fileVersion == 200) {
    EArray<unsigned char> out(kMEMTYPE_Anim);
    ChangeKeySize filter(out);
    bool bOk = RunFilter(data, header, true, true, filter, out, szError);
    if (bOk && header.nNullPosKeys + header.nNullRotKeys + header.nNullScaleKeys != 0) {
      EArray<unsigned char> out2(kMEMTYPE_Anim);
      RemoveConstants filter2(out2, header);
      bOk = RunFilter(data, header, false, true, filter2, out2, szError);
      // The header's counts must match the constant channels actually met, otherwise the file is
      // refused.
      if (bOk && header.nNullPosKeys + header.nNullRotKeys + header.nNullScaleKeys != 0) {
        szError = "(m_Header.nNullPosKeys + m_Header.nNullRotKeys + m_Header.nNullScaleKeys) == 0";
        bOk = false;
      }
    }
    if (bOk && header.GetTranslateMode() != TRANS_None) {
      EArray<unsigned char> out3(kMEMTYPE_Anim);
      RemoveDeltaTranslation filter3(out3, header.GetTranslateMode());
      bOk = RunFilter(data, header, false, false, filter3, out3, szError);
    }
  }
  // Compacting may move the bytes, so it has to come before Builder stores pointers into them.
  if (!szError) data.Compact();

  // The records, built over the data in its final place.
  EArray<EJointAnimShared> anims(kMEMTYPE_Anim);
  EArray<EKeyframeChannelUntyped> channels(kMEMTYPE_Anim);
  if (!szError) {
    // Reserved to the header's counts. Builder stops at Max when the file holds too many records,
    // and the comparisons after the walk catch too few.
    anims.Reserve(header.nJoints);
    channels.Reserve(header.GetNumChannels());
    Builder builder(anims, channels);
    Walk w{false, false, header.nJoints};
    Cursor c{data.GetData(), (unsigned)data.Num()};
    if (!w.Joint(c, builder)) szError = w.szError;
    else if (channels.Num() != channels.Max()) szError = "m_ChannelHeaders.Num() == m_ChannelHeaders.Max()";
    else if (anims.Num() != anims.Max()) szError = "m_Anims.Num() == m_Anims.Max()";
  }
  if (szError) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s '%s'", szError, szName);
    return false;
  }

  // From here on nothing can fail. The object was untouched until now, so a refused file leaves an
  // earlier stub usable.
  m_Header = header;
  // For version 200 the length stays as it was, and Init sets it afterwards.
  if (header.fileVersion == 201) m_nAnimLength = nLength;
  // The records already point into this buffer, so their pointers hold only if the swap hands it
  // over without copying the bytes elsewhere.
  EArray<unsigned char>::Swap(m_Data, data);
  EArray<EJointAnimShared>::Swap(m_Anims, anims);
  EArray<EKeyframeChannelUntyped>::Swap(m_ChannelHeaders, channels);
  // The data starts with the root's 32-bit name length, so the name is at offset 4. A root name
  // that is already set, as from a stub, is kept.
  if (!m_pRootName) SetRootName(reinterpret_cast<const char*>(m_Data.GetData() + 4));
  CalculateMemUsage();
  return true;
}

// Expects m_Data to hold bare 14-byte root position keys, not a whole joint tree. It makes one
// joint with one channel over them: 280 bytes give 20 keys. With empty data there are no joints at
// all, and GetAnim returns null.
void ESkelAnimShared::BuildStub() {
  m_Anims.Empty();
  m_ChannelHeaders.Empty();
  if (m_Data.Num() == 0) return;
  m_Anims.GrowTo(1, true);
  memset(&m_Anims[0], 0, sizeof(EJointAnimShared));
  m_ChannelHeaders.GrowTo(1, true);
  EKeyframeChannelUntyped& c = m_ChannelHeaders[0];
  c.m_nKeys = c.m_nMaxKeys = (uint16_t)(m_Data.Num() / 14);
  c.m_pKeys = m_Data.GetData();
  m_Anims[0].m_pPos = static_cast<const EKeyframeChannelVec3*>(&c);
}

// Reads in stream order the pack offset and size, the root name, the header and, for a moving
// root, the position keys. Those keys let the root's movement be known before the rest is loaded.
// m_bReloadNeeded is not changed here.
bool ESkelAnimShared::InitAsStub(const char* szName, EStream& reader) {
  StringFreePooled(m_pName, kMEMTYPE_Anim);
  m_pName = StringDuplicatePooled(szName, kMEMTYPE_Anim);
  const char* szShown = m_pName ? m_pName : "";
  reader << m_iPackOffset << m_iPackSize;
  char szRoot[4096];
  reader.StreamString_2b(szRoot, sizeof(szRoot));
  SetRootName(szRoot);
  uint16_t nLength = 0;
  unsigned uHeaderBytes = 0;
  ESkelAnimHeader header;
  if (!SkelAnimFile::ReadHeader(reader, header, nLength, uHeaderBytes, szShown)) return false;
  m_Header = header;
  m_nAnimLength = nLength;
  m_Data.Empty();
  const int eMode = header.GetTranslateMode();
  if (eMode == TRANS_XZ || eMode == TRANS_XYZ) {
    const char* szError = nullptr;
    uint16_t eType = 0, nKeys = 0;
    // Stubs go through none of the conversion filters, so root keys are accepted only in the newer
    // layout.
    if (header.fileVersion < 201) szError = "m_Header.fileVersion >= 201";
    if (!szError) {
      reader << eType << nKeys;
      if (reader.Err()) szError = "uBytes <= uBytesLeft";
      else if (eType != CHANNEL_POS) szError = "eType == CHANNEL_POS";
      else if (nKeys == 0) szError = "nKeys > 0";
    }
    if (!szError) {
      const unsigned uBytes = nKeys * 14u;
      // The length is checked before the array grows, so a wrong key count does not cause a
      // needless allocation.
      if (reader.BoundLength(uBytes) != uBytes) {
        szError = "uBytes <= uBytesLeft";
      } else {
        m_Data.GrowTo((int)uBytes, true);
        reader.Stream(m_Data.GetData(), uBytes);
        if (reader.Err()) szError = "uBytes <= uBytesLeft";
      }
    }
    if (szError) {
      m_Data.Empty();
      g_ErrorManager.TraceMessagef(TT_Warning, "%s '%s'", szError, szShown);
      return false;
    }
  }
  if (reader.Err()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not an animation file '%s'", szShown);
    return false;
  }
  BuildStub();
  CalculateMemUsage();
  return true;
}

// Frees the joint data but keeps the header, the length and the names. GetNumJoints still gives
// the full count afterwards, while GetNumLoadedJoints drops to 1 or 0. A second call does nothing.
void ESkelAnimShared::DiscardData() {
  if (m_bReloadNeeded) return;
  m_bReloadNeeded = true;
  const int eMode = m_Header.GetTranslateMode();
  EArray<unsigned char> keys(kMEMTYPE_Anim);
  if ((eMode == TRANS_XZ || eMode == TRANS_XYZ) && m_Anims.Num() > 0 && m_Anims[0].m_pPos) {
    const EKeyframeChannelUntyped* p = m_Anims[0].m_pPos;
    keys.GrowTo(p->m_nKeys * 14, true);
    // The keys lie inside m_Data, so they are copied out before the arrays are emptied.
    memcpy(keys.GetData(), p->m_pKeys, (size_t)p->m_nKeys * 14);
  }
  m_Anims.Empty();
  m_ChannelHeaders.Empty();
  m_Data.Empty();
  EArray<unsigned char>::Swap(m_Data, keys);
  BuildStub();
  CalculateMemUsage();
}

bool ESkelAnimShared::ReloadData(const void* pData, unsigned uSize) {
  // The caller must have marked the reload as in progress. That mark is cleared whatever the
  // outcome, while m_bReloadNeeded is cleared only on success, so a failed reload can be tried
  // again.
  EASSERT(m_bReloadInProgress && m_bReloadNeeded);
  m_bReloadInProgress = false;
  EMemReader reader(pData, uSize);
  if (!InitFromFile(reader, uSize)) return false;
  m_bReloadNeeded = false;
  return true;
}
