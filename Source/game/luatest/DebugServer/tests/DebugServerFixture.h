// The game side of the debug server tests: the console's trace lines caught
// for the tests to wait on, a debug manager listening on free loopback ports,
// and frames run while a test client waits for its answer.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DebugClient.h"
#include "DebugServer/DebugManager.h"
#include "DebugServer/Transport.h"
#include "Game/PCGameApp.h"
#include "TWUtil/ErrorManager.h"

namespace debug_client {

// Trace lines, waited on by the tests.
inline std::mutex g_TraceLock;
inline std::condition_variable g_TraceCond;
inline std::vector<std::string> g_Traces;
inline void CaptureTrace(const char* szText) {
  std::lock_guard<std::mutex> lock(g_TraceLock);
  g_Traces.push_back(szText ? szText : "");
  g_TraceCond.notify_all();
}
inline bool WaitForTrace(const std::string& part, int ms) {
  std::unique_lock<std::mutex> lock(g_TraceLock);
  return g_TraceCond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    for (const std::string& t : g_Traces)
      if (t.find(part) != std::string::npos) return true;
    return false;
  });
}

class DebugServerFixture : public testing::Test {
protected:
  // Catches the console, makes m_App the application and makes the manager
  // with every port free and announcing to m_AnnounceSocket; commands are
  // registered between this and StartManager.
  void CreateManager() {
    {
      std::lock_guard<std::mutex> lock(g_TraceLock);
      g_Traces.clear();
    }
    g_ErrorManager.SetConsoleCallback(CaptureTrace);
    gGameApp = &m_App;
    m_AnnounceSocket = NCListenUDP(0, 0x7F000001u);
    ASSERT_NE(0, m_AnnounceSocket);
    DebugServerSettings settings;
    settings.m_wTcpPort = settings.m_wPingPort = settings.m_wCommandPort = 0;
    settings.m_wAnnouncePort = NCLocalPort(m_AnnounceSocket);
    m_pManager = new EDebugManager;
    m_pManager->SetServerSettings(settings);
  }
  // Hands the manager to the application and waits until it listens.
  void StartManager() {
    m_App.m_pDebugManager = m_pManager;
    ASSERT_TRUE(m_pManager->Init(false));
    ASSERT_EQ(DebugTransport::kLISTEN_Up, m_pManager->GetTransport()->WaitUntilListening(5000));
    m_wPort = m_pManager->GetTransport()->TcpPort();
  }
  void DestroyManager() {
    if (m_pManager) {
      m_pManager->Shutdown(true);
      delete m_pManager;
    }
    m_App.m_pDebugManager = nullptr;
    gGameApp = nullptr;
    g_ErrorManager.SetConsoleCallback(nullptr);
    close(m_AnnounceSocket);
  }

  // Runs frames (manager updates) until the condition holds.
  template <class F>
  bool PumpUntil(F cond, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      DBSWaitForIncoming(20);
      m_pManager->Update();
    }
    return true;
  }
  // Runs frames while the client waits for its next frame of the type.
  Frame PumpFor(Client& c, uint32_t type) {
    Frame f;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      f = c.ReadType(type);
      done = true;
    });
    PumpUntil([&] { return done.load(); }, 10000);
    reader.join();
    return f;
  }

  PCGameApp m_App;
  EDebugManager* m_pManager = nullptr;
  int m_AnnounceSocket = 0;
  uint16_t m_wPort = 0;
};

}  // namespace debug_client
