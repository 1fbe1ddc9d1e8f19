// The gameplay logger: small typed records of play (a four-letter type and
// up to four fields) sent to a listening tool over UDP or appended to a
// record file. A record on the wire and in a file: 4 type letters, 4 format
// letters (NUL after the last field, then blanks), then the fields back to
// back, little-endian: 'd' u32, 'f' float, 'e' 24-byte entity, 's' 12 chars.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "TWUtil/Array.h"

class EEntity;
class EFile;

class EGameplayLoggerBase {
public:
  enum { kMAX_FIELDS = 4, kHEADER_SIZE = 8, kENTITY_SIZE = 24, kTEXT_SIZE = 12, kMAX_RECORD = 8 + 4 * 24 };

  EGameplayLoggerBase();
  virtual ~EGameplayLoggerBase() {}
  virtual void Close() = 0;
  virtual void EmitMessage() = 0;

  // Format letters: d unsigned, f double, e EEntity*, s text (first 12
  // characters), S text (last 12). Nothing while gameplay logging is off.
  void Logf(uint32_t uType, const char* szFormat, ...);
  void Logv(uint32_t uType, const char* szFormat, va_list args);

  // The type's most significant byte is its first letter.
  void LogStart(uint32_t uType);
  void LogWrite(uint32_t uValue);
  void LogWrite(float fValue);
  void LogWrite(EEntity* pEntity);
  void LogWrite(const char* szText, bool bLastTwelve);
  void LogEnd();

  // The open record's bytes; returns the count written (at most kMAX_RECORD).
  int BuildRecord(uint8_t* pOut) const;

protected:
  void addField(char cLetter, const uint8_t* pBytes, int iSize);

  char m_acType[4];
  int m_nFormat;  // -1 when no record is open
  char m_acFormat[5];
  EArray<uint8_t> m_aData;
};

class EGameplayLoggerUDP : public EGameplayLoggerBase {
public:
  // Finds the listener: the discovery datagram goes to the address and port
  // (the broadcast address and 40005 in the game).
  explicit EGameplayLoggerUDP(const char* szDiscoveryAddress = "255.255.255.255", uint16_t uPort = 40005);
  ~EGameplayLoggerUDP() override;
  void InitSocket();
  void Close() override;
  void EmitMessage() override;
  bool IsConnected() const { return m_Socket > 0; }

private:
  int m_Socket;
  char m_szAddress[64];
  uint16_t m_uPort;
};

class EGameplayLoggerFile : public EGameplayLoggerBase {
public:
  // Creates the first of "Gameplaylog.gpl", "Gameplaylog1.gpl", ... that does
  // not exist yet, in the write folder.
  EGameplayLoggerFile();
  ~EGameplayLoggerFile() override;
  void Close() override;
  void EmitMessage() override;
  const char* GetFilename() const { return m_szName; }

  // Writes a record file out as readable text.
  static void ReadLogToReadableFile(const char* szLogFile, const char* szOutFile);
  // The same over bytes in memory; the text is appended to sOut.
  static void ConvertRecords(const uint8_t* pData, int iSize, EArray<char>& aOut);

private:
  EFile* m_pFile;
  char m_szName[64];
};

// The logger in use, or null.
extern EGameplayLoggerBase* g_pGameplayLogger;
