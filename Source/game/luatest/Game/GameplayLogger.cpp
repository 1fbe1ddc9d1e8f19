/*
 * Builds one record at a time in a shared base class, hands it to a UDP socket or a file, and can
 * turn a record file back into text. LogStart opens a record, the LogWrite overloads append a
 * letter and its bytes through addField, and LogEnd calls the virtual EmitMessage and closes the
 * record; Logf and Logv run that sequence from a format string. m_nFormat is both the field count
 * and the mark of an open record. Both outputs fetch their bytes with BuildRecord, and
 * ConvertRecords must follow the same layout.
 */
#include "Game/GameplayLogger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"
#include "TWMath/Matrix.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Physics.h"

EGameplayLoggerBase* g_pGameplayLogger = nullptr;

namespace {

// Whole units toward zero, held to the 16-bit field's range (a plain cast
// would wrap, and is undefined beyond the int range).
int16_t Saturate16(float f) {
  // NaN is the one value unequal to itself. It would pass both range tests below and reach the
  // cast, which is undefined for it.
  if (!(f == f)) return 0;
  const float t = truncf(f);
  if (t >= 32767.0f) return 32767;
  if (t <= -32768.0f) return -32768;
  return (int16_t)t;
}



// Up to 12 characters, NUL-padded, with no NUL when the text fills them.
void PutText12(uint8_t* p, const char* szText, bool bLastTwelve) {
  // Clearing all 12 bytes first supplies the padding and keeps leftover stack bytes out of the
  // record.
  memset(p, 0, 12);
  if (!szText) return;
  size_t n = strlen(szText);
  // For a 15-character text this skips 3 characters, so the last 12 are kept. The length is then
  // taken again from the new start.
  if (bLastTwelve && n > 12) szText += n - 12;
  n = strnlen(szText, 12);
  memcpy(p, szText, n);
}

// Without a game object logging counts as on, so the logger also works where no GameApp exists.
bool GameplayLoggingOn() { return !gGameApp || gGameApp->GetPrefs().m_bGameplayLogging; }

}  // namespace

EGameplayLoggerBase::EGameplayLoggerBase() : m_nFormat(-1), m_aData(kMEMTYPE_Debug) {
  memset(m_acType, 0, sizeof(m_acType));
  memset(m_acFormat, ' ', 4);
  m_acFormat[4] = '\0';
}

// The logging switch is tested here and not in Logv or LogStart, so code that calls those directly
// writes whatever the preference says.
void EGameplayLoggerBase::Logf(uint32_t uType, const char* szFormat, ...) {
  if (!GameplayLoggingOn()) return;
  va_list args;
  va_start(args, szFormat);
  Logv(uType, szFormat, args);
  va_end(args);
}

// The arguments must match the letters in number and type, as va_arg cannot check them. An unknown
// letter is traced and takes no argument, so the next letter reads the argument that follows.
void EGameplayLoggerBase::Logv(uint32_t uType, const char* szFormat, va_list args) {
  LogStart(uType);
  for (const char* p = szFormat ? szFormat : ""; *p; ++p) {
    switch (*p) {
      case 'd': LogWrite((uint32_t)va_arg(args, unsigned)); break;
      // A float passed through "..." arrives as a double and has to be fetched as one.
      case 'f': LogWrite((float)va_arg(args, double)); break;
      case 'e': LogWrite(va_arg(args, EEntity*)); break;
      case 's': LogWrite(va_arg(args, const char*), false); break;
      case 'S': LogWrite(va_arg(args, const char*), true); break;
      default: g_ErrorManager.TraceMessagef(TT_Warning, "Unknown format char '%c' in GameplayLogger", *p); break;
    }
  }
  LogEnd();
}

void EGameplayLoggerBase::LogStart(uint32_t uType) {
  // A record still open is reported but not sent: the lines below overwrite its type and drop its
  // fields.
  if (m_nFormat != -1) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_nFormat == -1", false);
  // The shifts make the letters independent of byte order: 0x41424344 gives "ABCD".
  m_acType[0] = (char)(uType >> 24);
  m_acType[1] = (char)(uType >> 16);
  m_acType[2] = (char)(uType >> 8);
  m_acType[3] = (char)uType;
  memset(m_acFormat, ' ', 4);
  m_nFormat = 0;
  if (m_aData.Num() > 0) m_aData.Remove(0, m_aData.Num());
}

// Refuses a field when no record is open or four are already in. Letter and bytes are added
// together or not at all, so the format always describes the data, and a record with a fifth field
// still goes out with its first four.
void EGameplayLoggerBase::addField(char cLetter, const uint8_t* pBytes, int iSize) {
  if (m_nFormat < 0 || m_nFormat >= kMAX_FIELDS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Exceeded log message data size");
    return;
  }
  m_acFormat[m_nFormat++] = cLetter;
  // The data pointer is fetched after Add, since growing the array may move its storage.
  const int at = m_aData.Add(iSize);
  memcpy(m_aData.GetData() + at, pBytes, (size_t)iSize);
}

void EGameplayLoggerBase::LogWrite(uint32_t uValue) {
  uint8_t b[4];
  PutLE32(b, uValue);
  addField('d', b, 4);
}

void EGameplayLoggerBase::LogWrite(float fValue) {
  uint32_t bits;
  // Copying the bits avoids reading a float through an integer pointer, which the aliasing rules
  // forbid.
  memcpy(&bits, &fValue, 4);
  uint8_t b[4];
  PutLE32(b, bits);
  addField('f', b, 4);
}

// A null entity still writes 24 zero bytes, because the reader relies on the fixed size. The
// layout is 12 name bytes, then three position and three rotation values of 16 bits each.
void EGameplayLoggerBase::LogWrite(EEntity* pEntity) {
  uint8_t b[kENTITY_SIZE];
  memset(b, 0, sizeof(b));
  if (pEntity) {
    PutText12(b, pEntity->GetName(), false);
    const EPhysics* pPhysics = pEntity->GetPhysics();
    // The absolute transform of the physics is preferred. An entity without physics gives its own
    // position and a zero rotation.
    const EVec3 pos = pPhysics ? pPhysics->GetAbsTrans().GetTranslation() : pEntity->GetPosition();
    const EEuler rot = pPhysics ? pPhysics->GetAbsTrans().ToEuler() : EEuler(0.0f, 0.0f, 0.0f);
    const float values[6] = {pos.x, pos.y, pos.z, rot.x, rot.y, rot.z};
    // The values land at offsets 12, 14 and so on up to 22. Fractions are lost and large
    // coordinates stop at the limit: 40000 is stored as 32767.
    for (int i = 0; i < 6; ++i) PutLE16(b + 12 + 2 * i, (uint16_t)Saturate16(values[i]));
  }
  addField('e', b, kENTITY_SIZE);
}

void EGameplayLoggerBase::LogWrite(const char* szText, bool bLastTwelve) {
  uint8_t b[kTEXT_SIZE];
  PutText12(b, szText, bLastTwelve);
  // Both kinds of text are stored under 's', so a reader cannot tell whether it holds the first or
  // the last characters.
  addField('s', b, kTEXT_SIZE);
}

void EGameplayLoggerBase::LogEnd() {
  if (m_nFormat < 0 || m_nFormat > kMAX_FIELDS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Tried to log malformed packet");
    if (m_nFormat < 0) return;
  }
  // The NUL marks the end of a short format: two fields "df" become 'd', 'f', NUL, blank. With
  // four fields there is no room for it, and the reader stops by count.
  if (m_nFormat < kMAX_FIELDS) m_acFormat[m_nFormat] = '\0';
  EmitMessage();
  // The type and the count are reset only after EmitMessage, which still reads them through
  // BuildRecord.
  memset(m_acType, 0, sizeof(m_acType));
  m_nFormat = -1;
}

// pOut must have room for kMAX_RECORD bytes: 8 of header and 96 of data, which is four entity
// fields. The fifth byte of m_acFormat is a terminator and is not written.
int EGameplayLoggerBase::BuildRecord(uint8_t* pOut) const {
  memcpy(pOut, m_acType, 4);
  memcpy(pOut + 4, m_acFormat, 4);
  const int n = m_aData.Num() < kMAX_RECORD - kHEADER_SIZE ? m_aData.Num() : kMAX_RECORD - kHEADER_SIZE;
  if (n > 0) memcpy(pOut + kHEADER_SIZE, m_aData.GetData(), (size_t)n);
  return kHEADER_SIZE + n;
}

// ---------------------------------------------------------------------------
// UDP: the listener answers the discovery datagram; its address takes every
// later record.

char EGameplayLoggerUDP::s_szDiscoveryAddress[64] = "255.255.255.255";
uint16_t EGameplayLoggerUDP::s_uDiscoveryPort = 40005;

// Affects only loggers made later with the default constructor, since each logger keeps its own
// copy of the address. Null brings back the broadcast address.
void EGameplayLoggerUDP::SetDiscoveryDestination(const char* szAddress, uint16_t uPort) {
  snprintf(s_szDiscoveryAddress, sizeof(s_szDiscoveryAddress), "%s", szAddress ? szAddress : "255.255.255.255");
  s_uDiscoveryPort = uPort;
}

EGameplayLoggerUDP::EGameplayLoggerUDP() : EGameplayLoggerUDP(s_szDiscoveryAddress, s_uDiscoveryPort) {}

EGameplayLoggerUDP::EGameplayLoggerUDP(const char* szDiscoveryAddress, uint16_t uPort) : m_Socket(0), m_uPort(uPort) {
  snprintf(m_szAddress, sizeof(m_szAddress), "%s", szDiscoveryAddress ? szDiscoveryAddress : "255.255.255.255");
  InitSocket();
}

EGameplayLoggerUDP::~EGameplayLoggerUDP() { Close(); }

// 0 stands for no socket, which makes a second call harmless, such as the one from the destructor
// after an explicit Close.
void EGameplayLoggerUDP::Close() {
  if (m_Socket > 0) close(m_Socket);
  m_Socket = 0;
}

// Sends one ping, waits for one answer and ties the socket to whoever answered. m_Socket is set
// only at the very end, so each early return leaves the logger unconnected and EmitMessage does
// nothing.
void EGameplayLoggerUDP::InitSocket() {
  STUBBED("do we even use this?");
  Close();
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s <= 0) {
    // Descriptor 0 is valid to the system but means no socket in this class, so it is given back.
    if (s == 0) close(s);
    return;
  }
  // The wait for an answer is limited to 100 ms. Without it the constructor would block for good
  // when no listener is running.
  timeval tv;
  tv.tv_sec = 0;
  tv.tv_usec = 100 * 1000;
  if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
    close(s);
    return;
  }
  uint8_t ping[20];
  // The ping is shaped like a record of type "PING" with one text field: 8 header bytes and 12 for
  // the host name.
  memcpy(ping, "PINGs   ", 8);
  char szHost[256];
  if (gethostname(szHost, sizeof(szHost)) != 0) snprintf(szHost, sizeof(szHost), "??");
  // gethostname may leave out the NUL when it cuts a long name.
  szHost[sizeof(szHost) - 1] = '\0';
  PutText12(ping + 8, szHost, false);

  sockaddr_in to;
  memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(m_uPort);
  to.sin_addr.s_addr = inet_addr(m_szAddress);
  int on = 1, off = 0;
  // The system refuses to send to a broadcast address without this option. It is needed for the
  // ping alone and is switched off again afterwards.
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  sendto(s, ping, sizeof(ping), 0, (const sockaddr*)&to, sizeof(to));
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &off, sizeof(off));

  uint8_t answer[100];
  sockaddr_in from;
  socklen_t fromLen = sizeof(from);
  // Only the sender's address is used; the content of the answer is not looked at.
  const ssize_t got = recvfrom(s, answer, sizeof(answer), 0, (sockaddr*)&from, &fromLen);
  if (got <= 0) {
    if (got < 0) g_ErrorManager.TraceMessagef(TT_None, "Gameplay Logger: %s", strerror(errno));
    close(s);
    return;
  }
  // Connecting a datagram socket exchanges no data. It fixes the peer, so that EmitMessage can use
  // send without an address.
  if (connect(s, (const sockaddr*)&from, fromLen) != 0) {
    g_ErrorManager.TraceMessagef(TT_None, "Gameplay Logger: %s", strerror(errno));
    close(s);
    return;
  }
  m_Socket = s;
}

void EGameplayLoggerUDP::EmitMessage() {
  if (m_Socket <= 0) return;
  uint8_t record[kMAX_RECORD];
  const int n = BuildRecord(record);
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE. The result is ignored, so a record that
  // cannot be sent is simply lost.
  send(m_Socket, record, (size_t)n, MSG_NOSIGNAL);
}

// ---------------------------------------------------------------------------
// File.

EGameplayLoggerFile::EGameplayLoggerFile() : m_pFile(nullptr) {
  // The name stays empty when logging is off or there is no file manager, and EmitMessage then
  // finds no file and returns.
  m_szName[0] = '\0';
  if (!GameplayLoggingOn() || !gFile) return;
  for (int i = 0;; ++i) {
    if (i == 0)
      snprintf(m_szName, sizeof(m_szName), "Gameplaylog.gpl");
    else
      snprintf(m_szName, sizeof(m_szName), "Gameplaylog%d.gpl", i);
    // A name counts as taken when it opens for reading, so earlier logs are kept and the number
    // rises until an open fails.
    EFile* pExisting = gFile->Open(m_szName, FILE_READ, kFILELOC_WritePath);
    if (!pExisting) break;
    pExisting->Close();
  }
  m_pFile = gFile->Open(m_szName, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_WritePath);
  if (!m_pFile) g_ErrorManager.TraceMessagef(TT_None, "Gameplay Logger: file did not open");
}

EGameplayLoggerFile::~EGameplayLoggerFile() { Close(); }

void EGameplayLoggerFile::Close() {
  if (m_pFile) m_pFile->Close();
  m_pFile = nullptr;
}

void EGameplayLoggerFile::EmitMessage() {
  if (!m_pFile) return;
  uint8_t record[kMAX_RECORD];
  m_pFile->Write(record, BuildRecord(record));
}

namespace {

// The attribute lets the compiler check arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
void AppendText(EArray<char>& aOut, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
void AppendText(EArray<char>& aOut, const char* szFormat, ...) {
  char szLine[160];
  va_list args;
  va_start(args, szFormat);
  int n = vsnprintf(szLine, sizeof(szLine), szFormat, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the full text would have had, so a line of 200 characters is cut
  // to the 159 that were really written.
  if (n >= (int)sizeof(szLine)) n = (int)sizeof(szLine) - 1;
  const int at = aOut.Add(n);
  memcpy(aOut.GetData() + at, szLine, (size_t)n);
}

}  // namespace

void EGameplayLoggerFile::ConvertRecords(const uint8_t* pData, int iSize, EArray<char>& aOut) {
  // A field cut short is skipped and ends the conversion: what follows it
  // is no record.
  int at = 0;
  // A break inside the field loop leaves only that loop, so this flag is what ends the outer one
  // too.
  bool bCut = false;
  while (at < iSize && !bCut) {
    // With fewer than four bytes left the type is printed from what there is. The offset then
    // passes the end, the remainder turns negative and the next test stops the loop.
    char szType[5] = {};
    memcpy(szType, pData + at, (size_t)(iSize - at < 4 ? iSize - at : 4));
    AppendText(aOut, "Type: %s\n", szType);
    at += 4;
    if (iSize - at < 4) break;
    char acFormat[4];
    memcpy(acFormat, pData + at, 4);
    at += 4;
    for (int f = 0; f < 4 && acFormat[f] != '\0'; ++f) {
      const int left = iSize - at;
      const uint8_t* p = pData + at;
      const char c = acFormat[f];
      // The letter alone gives the size, as records carry no length. A blank or unknown letter
      // takes no bytes, so the offset stays where it is.
      const int need = c == 'd' || c == 'f' ? 4 : c == 'e' ? kENTITY_SIZE : c == 's' ? kTEXT_SIZE : 0;
      if (need > left) {
        bCut = true;
        break;
      }
      switch (acFormat[f]) {
        case 'd':
          if (left < 4) break;
          // The value was written unsigned but is printed signed: 0xFFFFFFFF appears as -1.
          AppendText(aOut, "Dword: %d\n", (int)GetLE32(p));
          at += 4;
          break;
        case 'f':
          if (left < 4) break;
          AppendText(aOut, "float: %f\n", (double)GetLEFloat(p));
          at += 4;
          break;
        case 'e': {
          if (left < kENTITY_SIZE) break;
          // The thirteenth byte stays zero and ends a name that fills all 12.
          char szName[13] = {};
          memcpy(szName, p, 12);
          AppendText(aOut, "Entity: %s\n", szName);
          // The cast to int16_t brings the sign back: 0xFFFB prints as -5.
          AppendText(aOut, "Entity Pos: %f %f %f\n", (double)(int16_t)GetLE16(p + 12), (double)(int16_t)GetLE16(p + 14),
                     (double)(int16_t)GetLE16(p + 16));
          // The writer stores whole degrees: printed as stored.
          AppendText(aOut, "Entity Rot: %f %f %f\n", (double)(int16_t)GetLE16(p + 18), (double)(int16_t)GetLE16(p + 20),
                     (double)(int16_t)GetLE16(p + 22));
          at += kENTITY_SIZE;
          break;
        }
        case 's': {
          if (left < kTEXT_SIZE) break;
          char szText[13] = {};
          memcpy(szText, p, 12);
          AppendText(aOut, "string: %s\n", szText);
          at += kTEXT_SIZE;
          break;
        }
        default: break;
      }
    }
  }
}

void EGameplayLoggerFile::ReadLogToReadableFile(const char* szLogFile, const char* szOutFile) {
  EFile* pIn = gFile ? gFile->Open(szLogFile, FILE_READ, kFILELOC_AsGiven) : nullptr;
  if (!pIn) {
    g_ErrorManager.TraceMessagef(TT_None, "ReadLogToReadableFile: could not open log file");
    return;
  }
  EFile* pOut = gFile->Open(szOutFile, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_AsGiven);
  if (!pOut) {
    g_ErrorManager.TraceMessagef(TT_None, "ReadLogToReadableFile: could not open out file");
    pIn->Close();
    return;
  }
  const int iSize = pIn->GetFilesize();
  EArray<uint8_t> aData(kMEMTYPE_Debug);
  // The output file has been created by now, so an empty log gives an empty text file. After a
  // short read only the bytes that arrived are converted.
  if (iSize > 0) {
    aData.Add(iSize);
    const int got = pIn->Read(aData.GetData(), iSize);
    EArray<char> aText(kMEMTYPE_Debug);
    ConvertRecords(aData.GetData(), got > 0 ? got : 0, aText);
    if (aText.Num() > 0) pOut->Write(aText.GetData(), aText.Num());
  }
  pIn->Close();
  pOut->Close();
}
