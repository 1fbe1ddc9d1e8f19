// The base of the suites that load meshes and scenes from files they write:
// a private read folder, the application and its mesh-fragment manager.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "Game/PCGameApp.h"
#include "TWUtil/EFileManager.h"
#include "VERirezo/MeshFrag.h"

class AppFolderTest : public ::testing::Test {
protected:
  // A folder "/tmp/<prefix>XXXXXX" as the only read path, and an application
  // (the current one) with a mesh-fragment manager.
  void StartAppFolder(const char* szPrefix) {
    std::string pattern = std::string("/tmp/") + szPrefix + "XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    m_Dir = pattern;
    m_pOldFiles = gFile;
    gFile = new EFileManager();
    gFile->AddReadPath(m_Dir.c_str(), true);
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    m_pApp->m_pMeshFragManager = new EMeshFragManager();
  }
  // Takes down what StartAppFolder made, the folder included.
  void StopAppFolder() {
    delete m_pApp->m_pMeshFragManager;
    m_pApp->m_pMeshFragManager = nullptr;
    gGameApp = nullptr;
    delete m_pApp;
    m_pApp = nullptr;
    delete gFile;
    gFile = m_pOldFiles;
    EXPECT_EQ(0, system(("rm -rf '" + m_Dir + "'").c_str()));
  }

  std::string m_Dir;
  EFileManager* m_pOldFiles = nullptr;
  PCGameApp* m_pApp = nullptr;
};
