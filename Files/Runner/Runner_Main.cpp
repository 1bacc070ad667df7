#include "Files/Runner/Runner_Main.h"

#include "Files/Networking/Network_Http.h"

#include "Files/Extension/Extension_Main.h"
#include "Files/Shader/Shader_Main.h"
#include "Files/Function/Function_VertexBuffer.h"
#include "Files/Graphics/Graphics_Model3D.h"
#include "Files/Graphics_API/Graphics_VertexBuffer.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/IAP/IAP_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Host/Host_RenderDevice.h"
#include "Files/Code/Code_Lexer.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Function/Zarn_Achievements.h"
#include "Files/Function/Zarn_Callbacks.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Bytes.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_DS.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Misc.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Graphics/Graphics_BuiltInPages.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Particle/Particle_Effect.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Ending.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Highscore.h"
#include "Files/Run/Run_InputQuery.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Step.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Runner/Runner_CommandLine.h"
#include "Files/Runner/Runner_Connect.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Code/Code_Compiled.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_System.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/Support_File.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "Files/Function/Zarn_Functions.h"
#include "Files/Graphics/Graphics_Variables.h"
#include "Files/IO/IO_Variables.h"
#include "Files/Instance/Instance_Access.h"
#include "Files/Instance/Instance_Variables.h"
#include "Files/Physics/Physics_Variables.h"
#include "Files/Room/Room_Variables.h"
#include "Files/Run/Run_Variables.h"
#include "Files/Window/Window_Main.h"
#include "Platform/MemoryManager.h"

namespace {
char g_commandLine[RUNNER_COMMAND_LINE_SIZE] = "zarngames_command_line_array_starts_here_No_Really!!__It DOES!!";
bool g_restart = false;
char* g_target = nullptr;
char* g_exitText = nullptr;
char* g_saveFolder = nullptr;
int64_t g_startTime = 0;
void (*g_areas[eArea_Count])() = {};


void Area(ELCLArea a) {
  if (g_areas[a]) g_areas[a]();
}

// Chunk readers of the modules in this build, in the reader's loader shape.
bool LoadOptions(const uint8_t* p, uint32_t n, uint8_t* base) { return Option_LoadChunk(p, n, base); }
bool LoadScripts(const uint8_t* p, uint32_t n, uint8_t* base) { return Script_Load(p, n, base, Form_State().length); }
bool LoadPaths(const uint8_t* p, uint32_t n, uint8_t* base) { return Path_LoadChunk(p, n, base, Form_State().length); }
bool LoadShaders(const uint8_t* p, uint32_t n, uint8_t* base) {
  return Shader_LoadChunk(p, n, base, Form_State().length);
}

// Numbers from AUDIO_BUFFER_SOUND_BASE up name buffer sounds in every audio
// built-in, so a file's sounds stay below them.
bool LoadSounds(const uint8_t* p, uint32_t n, uint8_t* base) {
  if (n >= 4 && Bytes_ReadU32(p) > uint32_t(AUDIO_BUFFER_SOUND_BASE)) {
    char reason[160];
    snprintf(reason, sizeof reason, "its sound chunk holds %u sounds, more than the %d sound indices below buffer sounds",
             Bytes_ReadU32(p), AUDIO_BUFFER_SOUND_BASE);
    Form_Refuse(reason);
    return false;
  }
  return Audio_Load(p, n, base);
}

int32_t LookupVariable(const char* name) { return Variable_Lookup(name); }

void InstallReader() {
  Chunk_SetLoader("OPTN", LoadOptions);
  Chunk_SetLoader("SCPT", LoadScripts);
  Chunk_SetLoader("PATH", LoadPaths);
  Chunk_SetLoader("SHDR", LoadShaders);
  Chunk_SetReset(eReset_Options, Option_SetDefaults);
  Chunk_SetReset(eReset_Path, Path_InitTable);
  Object_InstallLoader();
  Room_InstallLoader();
  TimeLine_InstallLoader();
  // The audio engine's readers, or the older interface's when the option chunk turned it off.
  Chunk_SetLoader("SOND", LoadSounds, Sound_Init);
  Chunk_SetLoader("AUDO", Audio_WAVsChunk, Wave_Init);
  Chunk_SetLoader("AGRP", AudioGroup_Load);
  Sprite_InstallLoader();
  Background_InstallLoader();
  Font_InstallLoader();
  GR_Texture_InstallPageLoader();
  SFormServices s = Form_Services();
  s.InitLCLFunctions = InitLCLFunctions;
  s.VariableLookup = LookupVariable;
  s.FunctionFind = Function_Find;
  s.descriptor = Runner_Descriptor();
  Form_SetServices(s);
}

void EndGameFromWindow() {
  Run_SetEnding(RUN_ENDING_GAME_END);
  Run_PendingRoomCode = -100;
}
}  // namespace

char* Runner_CommandLineBuffer() { return g_commandLine; }

void Runner_SetCommandLine(const char* text) {
  size_t n = text ? strlen(text) : 0;
  if (n > RUNNER_COMMAND_LINE_SIZE - 1) n = RUNNER_COMMAND_LINE_SIZE - 1;
  if (n) memcpy(g_commandLine, text, n);
  g_commandLine[n] = 0;
}

STARTUP_CODE void Runner_SetAreaRegistration(ELCLArea area, void (*init)()) {
  if (area >= 0 && area < eArea_Count) g_areas[area] = init;
}

namespace {
// A name the relaunch line can carry as one quoted word: the line is parsed
// again, so a quote inside would end the word and let the rest become options.
bool Fits(const char* text, size_t capacity) {
  return text == nullptr || (strchr(text, '"') == nullptr && strlen(text) < capacity);
}

void Refuse(const char* target) {
  if (OutputConsole)
    OutputConsole->Output("player_run: refused \"%.200s\": a game name may not hold a double quote or be this long\n",
                          target);
}
}  // namespace

bool Runner_RelaunchNameFits(const char* name, size_t capacity) {
  if (Fits(name, capacity)) return true;
  Refuse(name);
  return false;
}

bool Runner_RequestRelaunch(const char* target, const char* exitText, const char* saveFolder) {
  // The game is ending (an error answered Abort, game_end, a quit): it starts no other game.
  if (target != nullptr && Run_IsEnding()) {
    if (OutputConsole) OutputConsole->Output("player_run: refused \"%.200s\": the game is ending\n", target);
    return false;
  }
  if (target != nullptr) {
    size_t line = strlen("-game \"\" -exit \"\"") + strlen(target) + (exitText ? strlen(exitText) : 0);
    if (!Fits(target, RUNNER_WORD_BUFFER) || !Fits(exitText, RUNNER_WORD_BUFFER) ||
        line >= size_t(RUNNER_COMMAND_LINE_SIZE)) {
      Refuse(target);
      return false;
    }
  }
  Run_SetText(&g_target, target);
  Run_SetText(&g_exitText, exitText);
  Run_SetText(&g_saveFolder, saveFolder);
  return true;
}
bool Runner_RelaunchRequested() { return g_target != nullptr; }
void Runner_DropRelaunch() {
  Run_SetText(&g_target, nullptr);
  Run_SetText(&g_exitText, nullptr);
  Run_SetText(&g_saveFolder, nullptr);
}
bool Runner_RestartFlag() { return g_restart; }
void Runner_ClearRestartFlag() { g_restart = false; }

void Runner_SetReleaseMode(bool checks) {
  DsGrid_SetAccessChecks(checks);
  VertexBuffer_SelectWriters(checks);
}

STARTUP_CODE void Runner_RegisterVariables() {
  Variable_BuiltIn_Init();
  Instance_RegisterVariables();
  Instance_BindVariableAccess();
  Physics_RegisterVariables();
  Run_RegisterVariables();
  Room_RegisterVariables();
  IO_RegisterVariables();
  Graphics_RegisterVariables();
  // The platform service's variables follow the engine's own.
  InitZarnVariables();
}

STARTUP_CODE bool Runner_InitSubsystems() {
  Runner_ApplyModuleOptions();
  uint32_t pagesSize = 0;
  const uint8_t* pages = GR_BuiltInPages(&pagesSize);
  GR_D3D_SetTexturePageData(pages, pagesSize);
  Timing_Init();
  Platform_Init();
  CRC32_InitTable();
  File_InitTempDirectory();
  // Each game starts with fresh drawing state, not the last game's colour and
  // alpha, nor its blending, fog, colour mask or other render states.
  GR_InitDrawState();
  GR_ResetDrawSettings();
  g_RenderStateCache.Reinit();
  RegisterEngineConstants();
  Window_ResetPorts();
  // A fresh start's window colour (black), until the game's own options give theirs.
  Window_SetColour(0);
  Particle_DeleteAll();
  // The tables start empty: the effects make their systems and types again.
  Effect_Reset();
  Run_Global_Init();
  Script_ResetArguments();
  // The code that ended the last run (game_end, a relaunch's stop) must not end this one
  // before a room start clears it; a game without rooms never has one.
  Run_PendingRoomCode = -1;
  Runner_RegisterVariables();
  Path_InitTable();
  Score_Init();
  Run_ClearQueues();
  ProcessMessages();
  return true;
}

STARTUP_CODE void InitLCLFunctions() {
  tagIConsole* c = DebugConsole;
  c->Output("HighScore..");
  // The header has been read: the save folder that holds the table is known.
  Platform_SetGameName(Form_State().gameName);
  Platform_SetRoamingSaveFolder((Form_State().windowFlags & 0x2000) != 0);
  Score_Load();
  // A game built for the platform service has no external calls: neither their
  // built-ins nor their constants exist for its code.
  if (Form_State().steamEnabled && !Run_ExternalCallsDisabled) {
    Run_ExternalCallsDisabled = 1;
    ConstantFreeAll();
    RegisterEngineConstants();
  }
  c->Output("Game..");
  InitGameFunctions();
  c->Output("Math..");
  InitMathFunctions();
  c->Output("Graphic..");
  Area(eArea_Graphic);
  c->Output("Action..");
  Area(eArea_Action);
  c->Output("File..");
  InitFileFunctions();
  c->Output("Resource..");
  Area(eArea_Resource);
  c->Output("Interaction..");
  Area(eArea_Interaction);
  c->Output("3D..");
  Area(eArea_3D);
  c->Output("Particle..");
  Area(eArea_Particle);
  c->Output("Misc..");
  InitMiscFunctions();
  c->Output("DS..");
  InitDSFunctions();
  c->Output("Sound..");
  InitSoundFunctions();
  c->Output("Physics..");
  Area(eArea_Physics);
  c->Output("Gamepad..");
  Area(eArea_Gamepad);
  c->Output("Buffers..");
  InitBufferFunctions();
  Area(eArea_VertexBuffer);
  c->Output("Networking..");
  InitNetworkingFunctions();
  c->Output("Shaders..");
  Area(eArea_Shader);
  Area(eArea_VertexFormat);
  Area(eArea_Steam);
  Area(eArea_Push);
  c->Output("Zarn..");
  Area(eArea_Zarn);
  Area(eArea_Win8);
  c->Output("Fini\n");
}

STARTUP_CODE bool Runner_Init(bool* noGame) {
  *noGame = false;
  if (!RunnerLoadGame()) {
    *noGame = true;
    return false;
  }
  // options.ini beside the game has been read now: its Debug key shows the overlay.
  Runner_ApplyDebugOptions();
  g_startTime = int64_t(time(nullptr));
  // A game linked into the executable runs its events as native routines.
  GameDescriptor* d = Runner_Descriptor();
  if (d && d->compiledFunctions && d->compiledFunctionCount > 0) {
    Code_SetGameDescriptor(d);
    // Compiled code keeps each instance's own variables in fixed slots.
    Instance_VariableSlotCount = d->instanceSlotCount > 0 ? d->instanceSlotCount : 0;
  }
  InstallReader();
  DebugConsole->Output("Get Resolution\n");
  if (!Chunk_PreScan(Runner_GameData(), Runner_GameDataLength())) {
    OutputConsole->Output("The game file %s is not a game this engine can run: %s\n",
            Run_GameFilePath ? Run_GameFilePath : "", Form_LastError());
    return false;
  }
  Platform_SetGameName(Form_State().gameName);
  Platform_SetRoamingSaveFolder((Form_State().windowFlags & 0x2000) != 0);
  // A save killed half-way left its unfinished file beside the whole old one.
  LoadSave_RemoveLeftovers();
  Run_GameId = int32_t(Form_State().gameId);
  DebugConsole->Output("Create Window\n");
  int32_t w = int32_t(Form_State().windowWidth), h = int32_t(Form_State().windowHeight);
  if (w <= 0 || h <= 0) w = 800, h = 480;
  if (Form_State().hasShaders) HostRender_KeepEveryCompileMessage();
  Window_Create(w, h);
  Window_GameEndHook = EndGameFromWindow;
  DebugConsole->Output("Init Graphics\n");
  if (!Display_InitGraphics()) return false;
  DebugConsole->Output("IO Init\n");
  IO_Init();
  DebugConsole->Output("Process Messages\n");
  ProcessMessages();
  DebugConsole->Output("Start Frame\n");
  DebugConsole->Output("Part Create Textures\n");
  Particle_CreateTextures();
  DebugConsole->Output("Debug Init Remote Interface\n");
  // Any free port on 127.0.0.1; the log names the one taken.
  // Only "-debug" opens the link (options.ini's key shows the overlay alone).
  if (g_Startup.debugLink && Debug_InitRemoteInterface(0, g_Startup.debugToken)) {
    OutputConsole->Output("Debugger listening on 127.0.0.1:%d\n", int(Debug_GetPort()));
    Debug_StartKeepAlive("127.0.0.1", DEBUG_PING_PORT);
  }
  DebugConsole->Output("VM Init\n");
  VM_ResetBreakpoints();
  VM_Init();
  DebugConsole->Output("Create Score Form\n");
  DebugConsole->Output("Create Load Form\n");
  DebugConsole->Output("Create Error Form\n");
  DebugConsole->Output("Do The Work\n");
  return Runner_DoTheWork();
}

bool Runner_DoTheWork() {
  srand(2101988);
  if (!LoadGameData()) {
    DebugConsole->Output("Failed to load the game\n");
    OutputConsole->Output("Failed to load the game %s: %s\n", Run_GameFilePath ? Run_GameFilePath : "", Form_LastError());
    return false;
  }
  // A fatal error while the game loaded (a fragment shader that does not
  // compile) ends it here: no room starts, so no event runs with its own
  // errors silenced behind that one. The shell ends it as any fatal error.
  if (Error_IsAborting()) {
    OutputConsole->Output("The game stops before its first room: an error ended it while it loaded\n");
    return true;
  }
  Variable_InitGlobals();
  DebugConsole->Output("PrepareGame()\n");
  if (!PrepareGame()) return false;
  DebugConsole->Output("Run_Start\n");
  Run_Start();
  return true;
}

void Runner_EndHook() {
  IO_End();
  SoundSystem_Quit();
  g_Profiler.DumpOnExit();
}

STARTUP_CODE void Runner_Shutdown() {
  Network_DestroyAll();
  // Stalled downloads are cancelled, not waited for.
  Http_Shutdown();
  // A dialog still up goes with its game.
  InputQuery_EndAll();
  Score_Save();
  PlatformServices_Shutdown();
  AchievementQueue_Free();
  ConstantFreeAll();
  Function_FreeTable();
  Arguments_FreeAll();
  MpGrid_FreeAll();
  Transition_Free();
  // Rooms before the id hash: a room deletes its own instances.
  Room_Free();
  Physics_FreeDefinitions();
  Instance_FreeAll();
  Run_FreeHeldInstances();
  ObjectLists_Free();
  Object_FreeAll();
  Particle_Free();
  Sprite_Free();
  Background_Free();
  Font_Free();
  // The default font goes with the text layer, before the device takes its texture.
  GR_Text_Shutdown();
  GR_Surface_FreeAll();
  GR_Surface_ClearMap();
  GR_Display_Shutdown();
  File_DeleteTempDirectory();
  VertexFormat_FreeAll();
  Shader_FreeAll();
  // Models and vertex buffers of the scripts go with the game.
  Model3D_FreeAll();
  VertexBuffer_FreeAll();
  Script_End();
  Variable_Free();
  Library_FreeInitCode();
  File_CloseAll();
  TimeLine_FreeAll();
  Extension_Free();
  Game_ClearQueue();
  Sound_FreeAll();
  Steam_Shutdown();
  IAP_Free();
  // The code objects of events, moments and rooms are gone with their owners; the list goes now.
  Code_FreeAll();
  // The compiler's and the virtual machine's scratch memory.
  Code_Lexer_End();
  VM_FreeLocalsPool();
  VariableList_FreePool();
  Path_FreeAll();
  Runner_FreeGameData();
  Code_SetGameDescriptor(nullptr);
  Instance_VariableSlotCount = 0;
  Audio_ResetState();
  SoundSystem_Free();
  g_Profiler.Free();
  Debug_Shutdown();
  Score_Free();
  Option_Free();
  // The reader's loaders and services go with the game; the next start installs them again.
  Chunk_ClearLoaders();
  Form_SetServices(SFormServices{});
  if (Window_Exists()) Window_Destroy();
  Window_Free();
  Platform_Shutdown();
}

void Runner_Relaunch() {
  char line[RUNNER_COMMAND_LINE_SIZE];
  if (g_target) {
    if (g_exitText) {
      snprintf(line, sizeof line, "-game \"%s\" -exit \"%s\"", g_target, g_exitText);
      printf("%s\n", line);
      Runner_ReturnFlag = 1;
    } else {
      snprintf(line, sizeof line, "-game \"%s\"", g_target);
    }
    Runner_SetCommandLine(line);
    g_restart = true;
    Run_SetText(&g_target, nullptr);
    Run_SetText(&g_exitText, nullptr);
    // The started game saves where player_run said.
    Platform_SetSaveFolderOverride(g_saveFolder);
    Run_SetText(&g_saveFolder, nullptr);
  } else if (g_Startup.exitGame) {
    snprintf(line, sizeof line, "-game \"%s\"", g_Startup.exitGame);
    Runner_SetCommandLine(line);
    Runner_ReturnFlag = 0;
    g_restart = true;
    Run_SetText(&g_Startup.exitGame, nullptr);
    Platform_SetSaveFolderOverride(nullptr);
  }
}
