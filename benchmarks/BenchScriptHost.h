// Shared set-up of the benchmarks that run scripts: an application made the
// current one, a script host, and if asked a temporary folder on the read
// path holding the scripts the benchmark loads.
//
// A benchmark calls MakeFolder (if it needs files), Enter, builds what the
// application needs (BuildDomainTree, ResetCameras, ...), then StartVM. The
// destructor stops the host (deleting every entity left) and leaves; a
// benchmark whose own members must outlive that calls StopVM itself first.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "Game/PCGameApp.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"

namespace benchhost {

inline void Quiet(const char*) {}

class ScriptHost {
public:
  ScriptHost() = default;
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;
  ~ScriptHost() {
    if (m_bRunning) StopVM();
    Leave();
  }

  // A new folder /tmp/<szTag>_XXXXXX holding the given files (paths under the
  // folder, their parent folders made as needed), then added to the read path.
  void MakeFolder(const char* szTag, std::initializer_list<std::pair<const char*, const char*>> files = {}) {
    std::string sTemplate = std::string("/tmp/") + szTag + "_XXXXXX";
    if (!mkdtemp(&sTemplate[0])) abort();
    m_Dir = sTemplate;
    for (const auto& file : files) {
      const std::string sPath = file.first;
      for (size_t slash = sPath.find('/'); slash != std::string::npos; slash = sPath.find('/', slash + 1))
        mkdir((m_Dir + "/" + sPath.substr(0, slash)).c_str(), 0755);
      std::ofstream(m_Dir + "/" + sPath) << file.second;
    }
    gFile->AddReadPath(m_Dir.c_str(), true);
  }

  // Quiets the console and makes the application the current one.
  void Enter() {
    g_ErrorManager.SetConsoleCallback(Quiet);
    m_pPrevApp = gGameApp;
    gGameApp = &m_App;
    m_bEntered = true;
  }

  void StartVM() {
    m_VM.Initialise();
    L = m_VM.GetGlobalState();
    m_bRunning = true;
  }

  // Hands every entity left to the application's delayed delete (the player
  // among them, so the application lets go of it), destroys their script
  // objects and the entities, and shuts the host down. With bDeleteEntities
  // false only the host is shut down.
  void StopVM(bool bDeleteEntities = true) {
    if (bDeleteEntities) {
      EArray<EEntity*> remaining(kMEMTYPE_Entity);
      for (EEntityIter it(nullptr); it; ++it) remaining.AddData(*it);
      for (int i = 0; i < remaining.Num(); ++i) m_App.DelayedDelete(remaining[i]);
      m_App.m_pPlayer = nullptr;
      m_VM.DestroyDeletedScriptObjects();
      for (int i = 0; i < m_App.m_aDelayedDeleteEntities.Num(); ++i) delete m_App.m_aDelayedDeleteEntities[i];
      m_App.m_aDelayedDeleteEntities.Empty();
    }
    m_VM.Shutdown();
    m_bRunning = false;
  }

  // Gives back the previous application and console, and removes the folder.
  void Leave() {
    if (m_bEntered) {
      gGameApp = m_pPrevApp;
      g_ErrorManager.SetConsoleCallback(nullptr);
      m_bEntered = false;
    }
    if (!m_Dir.empty()) {
      std::string cmd = "rm -rf '" + m_Dir + "'";
      if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", m_Dir.c_str());
      m_Dir.clear();
    }
  }

  // Calls the script function of that name with no arguments.
  void Call(const char* szFunction) {
    lua_getglobal(L, szFunction);
    lua_call(L, 0, 0);
  }

  // Declared before the host, which the application's shutdown expects gone.
  PCGameApp m_App;
  GameApp* m_pPrevApp = nullptr;
  EScriptVM m_VM;
  lua_State* L = nullptr;
  std::string m_Dir;

private:
  bool m_bEntered = false;
  bool m_bRunning = false;
};

}  // namespace benchhost
