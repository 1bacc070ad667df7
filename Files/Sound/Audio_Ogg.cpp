/*
 * Streams Ogg sounds to device sources on worker threads, and can also read a sound's length or
 * decode it whole into one buffer. COggAudio spreads channels over the workers and starts a worker
 * at its first use. Callers leave commands in a channel under the worker's mutex; each pass of the
 * worker takes them, then starts, seeks, stops or refills streams. Two buffers per channel
 * circulate between decoder and source. When a stream ends its active flag drops, and
 * COggAudio::Update releases the voice.
 */
#include "Files/Sound/Audio_Ogg.h"

#include <tremor/ivorbisfile.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Platform/MemoryManager.h"

COggAudio g_OggAudio;

namespace {

// Tremor's callback types use its own 64-bit integer.
size_t MemRead(void* into, size_t size, size_t count, void* ds) { return OggMem_Read(into, size, count, ds); }
int MemSeek(void* ds, ogg_int64_t offset, int whence) { return OggMem_Seek(ds, int64_t(offset), whence); }
int MemClose(void* ds) { return OggMem_Close(ds); }
long MemTell(void* ds) { return OggMem_Tell(ds); }

// The entries stand in the order of the struct: read, seek, close, tell. The data pointer passed
// along with them is the channel.
const ov_callbacks kMemCallbacks = {MemRead, MemSeek, MemClose, MemTell};

bool HasOggData(const CAudioSound* s) { return s && s->oggData && s->oggLength > 0; }

// Opens the channel's current sound on its decoder: the file of a streamed
// sound, else its Ogg data in memory. Errors go to `log`.
template <typename Log>
bool OpenSound(SOggChannel* c, Log log) {
  CAudioSound* s = c->currentSound;
  if (!s) return false;
  if (s->streamed) {
    if (!s->resolvedPath) return false;
    FILE* f = std::fopen(s->resolvedPath, "rb");
    if (!f) {
      log("Could not open Ogg file %s\n", s->resolvedPath);
      return false;
    }
    int r = ov_open(f, c->decoder, nullptr, 0);
    if (r < 0) {
      log("ov_open error %d\n", r);
      // After a failed ov_open the file still belongs to the caller. After a successful one,
      // ov_clear closes it.
      std::fclose(f);
      return false;
    }
  } else {
    if (!HasOggData(s)) {
      log("ov_open_callbacks error %d\n", OV_EREAD);
      return false;
    }
    // The channel is reused from sound to sound, so reading must start again at the first byte.
    c->readOffset = 0;
    int r = ov_open_callbacks(c, c->decoder, nullptr, 0, kMemCallbacks);
    if (r < 0) {
      log("ov_open_callbacks error %d\n", r);
      return false;
    }
  }
  vorbis_info* info = ov_info(c->decoder, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1 || info->rate > 384000) {
    // A stream we could not hand to the library as mono or stereo 16-bit.
    log("Ogg stream has %d channels at %ld Hz; only mono and stereo play\n", info ? info->channels : 0,
        info ? info->rate : 0L);
    ov_clear(c->decoder);
    return false;
  }
  c->rate = int32_t(info->rate);
  c->streamChannels = info->channels;
  return true;
}

void LogToConsole(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The finished text goes through "%s", so a percent sign in a file name is not taken as a
  // format.
  DebugConsole->Output("%s", text);
}

}  // namespace

// --- Memory reader

size_t OggMem_Read(void* into, size_t size, size_t count, void* ds) {
  SOggChannel* c = static_cast<SOggChannel*>(ds);
  CAudioSound* s = c->currentSound;
  if (!HasOggData(s) || c->readOffset < 0 || c->readOffset >= s->oggLength) return 0;
  size_t left = size_t(s->oggLength - c->readOffset);
  size_t want = size * count;
  if (count != 0 && want / count != size) want = left;  // overflow: all that is left
  size_t n = want < left ? want : left;
  std::memcpy(into, s->oggData + c->readOffset, n);
  c->readOffset += int32_t(n);
  return n;
}

// With 1000 bytes, SEEK_END and -100 lead to 900. A target before the start fails and leaves the
// position alone; one past the end fails too, but moves the position to the end.
int OggMem_Seek(void* ds, int64_t offset, int whence) {
  SOggChannel* c = static_cast<SOggChannel*>(ds);
  CAudioSound* s = c->currentSound;
  int64_t length = s ? s->oggLength : 0;
  int64_t pos;
  switch (whence) {
    case SEEK_SET: pos = offset; break;
    case SEEK_CUR: pos = c->readOffset + offset; break;
    case SEEK_END: pos = length + offset; break;
    default: return -1;
  }
  // A position before the start would read outside the data: refused.
  if (pos < 0) return -1;
  if (pos > length) {
    c->readOffset = int32_t(length);
    return -1;
  }
  c->readOffset = int32_t(pos);
  return 0;
}

// Nothing to close: the bytes belong to the sound.
int OggMem_Close(void*) { return 0; }

long OggMem_Tell(void* ds) { return static_cast<SOggChannel*>(ds)->readOffset; }

// --- Channels

SOggChannel::SOggChannel()
    : decoder(static_cast<OggVorbis_File*>(MEM_ALLOC(sizeof(OggVorbis_File)))),
      rate(0),
      streamChannels(0),
      buffers{0, 0},
      source(0),
      sourceIndex(-1),
      currentSound(nullptr),
      readOffset(0),
      playState(0),
      buffersMade(0),
      active(0),
      command(0),
      requestedSound(nullptr),
      paused(0),
      live(0),
      waiting(0),
      processedBuffers(0),
      startSeconds(0),
      seeksAsked(0),
      seeksDone(0),
      startMs(0),
      seeksTaken(0) {
  std::memset(static_cast<void*>(decoder), 0, sizeof(OggVorbis_File));
}

SOggChannel::~SOggChannel() {
  // The buffers must be off the source by now, as OpenAL refuses to delete queued ones; the worker
  // stops its channels before it exits. A channel used just for decoding never made buffers.
  if (buffersMade) Audio_Device()->DeleteBuffers(2, buffers);
  MEM_FREE(decoder);
}

void SOggChannel::Init(uint32_t sourceName) {
  source = sourceName;
  Audio_CheckALError("SOggChannel before alGenBuffers");
  Audio_Device()->GenBuffers(2, buffers);
  Audio_CheckALError("SOggChannel alGenBuffers");
  buffersMade = 1;
}

// --- Workers

void* COggThread::operator new(size_t size) { return MEM_ALLOC(size); }
void COggThread::operator delete(void* p) { MEM_FREE(p); }

COggThread::COggThread()
    : errorFlag(0),
      quitFlag(0),
      started(0),
      channels(nullptr),
      channelCount(0),
      workerIndex(-1),
      decodeMemory(nullptr),
      halves{nullptr, nullptr},
      nextHalf(0),
      snapshot(nullptr),
      mutex(nullptr) {
  errorText[0] = 0;
}

COggThread::~COggThread() { Quit(); }

// Expects that no worker thread is running, because the thread uses everything freed here, the
// mutex included. The destructors are called by hand since the channels were built in raw memory.
void COggThread::FreeAll() {
  if (channels) {
    for (int32_t k = 0; k < channelCount; ++k) channels[k].~SOggChannel();
    MEM_FREE(channels);
  }
  channels = nullptr;
  MEM_FREE(decodeMemory);
  decodeMemory = nullptr;
  halves[0] = halves[1] = nullptr;
  MEM_FREE(snapshot);
  snapshot = nullptr;
  delete mutex;
  mutex = nullptr;
  channelCount = 0;
}

// Builds everything before the thread starts, since the thread reads it straight away. If the
// thread cannot start, all is freed and started stays 0, so the next GetWorker tries again.
bool COggThread::Create(int32_t worker, int32_t workers, int32_t count) {
  channelCount = count;
  channels = static_cast<SOggChannel*>(MEM_ALLOC(sizeof(SOggChannel) * size_t(count > 0 ? count : 1)));
  for (int32_t k = 0; k < count; ++k) new (&channels[k]) SOggChannel();
  errorFlag = quitFlag = started = 0;
  errorText[0] = 0;
  workerIndex = worker;
  decodeMemory = static_cast<uint8_t*>(MEM_ALLOC(2 * OGG_HALF_BYTES));
  halves[0] = decodeMemory;
  halves[1] = decodeMemory + OGG_HALF_BYTES;
  nextHalf = 0;
  for (int32_t k = 0; k < count; ++k) {
    // Sources are dealt out in turn: worker 1 of 4 gets 1, 5, 9 and so on. Channel counts are
    // rounded up, so the last ones may have no source; they keep index -1 and Run skips them.
    int32_t index = worker + k * workers;
    if (index >= g_AudioSourceCount || !g_AudioSources) continue;
    channels[k].Init(g_AudioSources[index]);
    channels[k].sourceIndex = index;
  }
  snapshot = static_cast<uint8_t*>(MEM_ALLOC(size_t(count > 0 ? count : 1) * 8));
  mutex = new CMutex("OggMutex");
  if (!thread.Start(ThreadProc, this, 0)) {
    DebugConsole->Output("Error %d creating ogg thread\n", int32_t(thread.LastError));
    FreeAll();
    return false;
  }
  started = 1;
  return true;
}

// The flag is set under the lock, but the wait happens outside it, because the worker needs the
// lock to see the flag and to finish. A second call returns at once, so the destructor may follow
// an explicit Quit.
void COggThread::Quit() {
  if (!started) return;
  mutex->Lock();
  quitFlag = 1;
  mutex->Unlock();
  thread.WaitForExit();
  FreeAll();
  started = 0;
}

// Replaces any command still waiting, a stop included. The channel is active from this moment, not
// from when the worker starts it, or COggAudio::Update could release the voice in between. A start
// of 0 or less sends no seek.
void COggThread::Play(int32_t k, CAudioSound* sound, bool looping, float seconds) {
  if (k < 0 || k >= channelCount) return;
  SOggChannel& c = channels[k];
  mutex->Lock();
  uint8_t cmd = looping ? (OGG_CMD_PLAY | OGG_CMD_LOOP) : OGG_CMD_PLAY;
  if (seconds > 0)
    cmd |= OGG_CMD_SEEK;
  else
    seconds = 0;
  c.command = cmd;
  c.startSeconds = seconds;
  c.requestedSound = sound;
  c.active = 1;
  c.paused = 0;
  c.processedBuffers = 0;
  c.seeksAsked++;
  mutex->Unlock();
}

// The flag holds whatever the worker is doing; a source with the stream on it
// changes at once, so the pause is heard (and the position stops) this step.
// A stopped source is the worker's: it has run dry or reached its end.
void COggThread::SetPaused(int32_t k, bool paused) {
  if (k < 0 || k >= channelCount) return;
  SOggChannel& c = channels[k];
  mutex->Lock();
  c.paused = paused ? 1 : 0;
  if (c.live) {
    CAudioDevice* device = Audio_Device();
    EAudioSourceState st = device->SourceState(c.source);
    if (paused && st == eASS_Playing) {
      device->SourcePause(c.source);
    } else if (!paused && (st == eASS_Paused || c.waiting)) {
      device->SourcePlay(c.source);
      c.waiting = 0;
    }
  }
  mutex->Unlock();
}

bool COggThread::IsPaused(int32_t k) {
  if (k < 0 || k >= channelCount) return false;
  mutex->Lock();
  bool p = channels[k].active && channels[k].paused;
  mutex->Unlock();
  return p;
}

// Start time plus samples played since: from 2 s, with 3 buffers of 11025 samples done and offset
// 0 at 22050 Hz, 33075 / 22050 = 1.5 gives 3.5 s. Until a requested seek is carried out, the
// requested time is returned, as the old counts belong to the old place. The result is not folded
// back to the sound's length when looping.
float COggThread::Position(int32_t k, int32_t samplesPerBuffer, int32_t rate) {
  if (k < 0 || k >= channelCount || rate < 1) return 0;
  SOggChannel& c = channels[k];
  mutex->Lock();
  float pos = c.startSeconds;
  if (!c.SeekPending() && c.live) {
    // Buffers queued for a pause to end have not played; a source run dry
    // reports no offset, though it played every buffer it holds.
    CAudioDevice* device = Audio_Device();
    int32_t offset = 0;
    if (!c.waiting)
      offset = device->SourceState(c.source) == eASS_Stopped
                   ? samplesPerBuffer * device->SourceGetInt(c.source, eAP_BuffersQueued)
                   : device->SourceGetInt(c.source, eAP_SampleOffset);
    int64_t samples = int64_t(samplesPerBuffer) * c.processedBuffers + offset;
    pos += float(double(samples) / double(rate));
  }
  mutex->Unlock();
  return pos;
}

// Overwrites a waiting play or seek. The active flag stays up until the worker has taken the
// stream off the source.
void COggThread::Stop(int32_t k) {
  if (k < 0 || k >= channelCount) return;
  mutex->Lock();
  channels[k].command = OGG_CMD_STOP;
  mutex->Unlock();
}

void COggThread::SetPosition(int32_t k, float seconds) {
  if (k < 0 || k >= channelCount) return;
  SOggChannel& c = channels[k];
  mutex->Lock();
  // A waiting stop wins over a seek, while a waiting play keeps its bits and starts at the new
  // time.
  if (c.command != OGG_CMD_STOP) c.command |= OGG_CMD_SEEK;
  c.startSeconds = seconds;
  c.seeksAsked++;
  mutex->Unlock();
}

bool COggThread::IsActive(int32_t k) {
  if (k < 0 || k >= channelCount) return false;
  mutex->Lock();
  bool a = channels[k].active != 0;
  mutex->Unlock();
  return a;
}

// Workers collect their messages here and PrintErrors writes them out during the tick. Text that
// does not fit is cut off. Some callers already hold the mutex, so it must allow its owner to take
// it again.
void COggThread::LogError(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  mutex->Lock();
  errorFlag = 1;
  size_t have = std::strlen(errorText);
  size_t room = sizeof errorText - 1 - have;
  size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(errorText + have, text, n);
  errorText[have + n] = 0;
  mutex->Unlock();
}

void COggThread::PrintErrors() {
  if (!started) return;
  mutex->Lock();
  if (errorFlag) {
    DebugConsole->Output("(%d): ", workerIndex);
    DebugConsole->Output("%s", errorText);
    errorText[0] = 0;
    errorFlag = 0;
  }
  mutex->Unlock();
}

int32_t COggThread::ThreadProc(CThread* thread) {
  static_cast<COggThread*>(thread->Argument)->Run();
  return 0;
}

// One pass takes the commands, acts on them and tops up the buffers. Decoding happens with the
// lock free, so callers are not held up by it.
void COggThread::Run() {
  for (;;) {
    uint64_t began = Timing_Time();
    mutex->Lock();
    bool quit = quitFlag != 0;
    for (int32_t k = 0; k < channelCount; ++k) {
      SOggChannel& c = channels[k];
      // Commands are copied and cleared in one locked step, so one given later in the pass waits
      // for the next pass instead of being lost. The sound, start time and seek count are taken
      // with it and belong together.
      snapshot[k * 8] = c.command;
      c.currentSound = c.requestedSound;
      c.startMs = int32_t(c.startSeconds * 1000.0);
      c.seeksTaken = c.seeksAsked;
      c.command = 0;
    }
    mutex->Unlock();
    if (quit) {
      mutex->Lock();
      for (int32_t k = 0; k < channelCount; ++k) {
        // StopChannel locks the mutex held here, so this too relies on the owner being able to
        // take it twice.
        if (channels[k].playState != 0) StopChannel(&channels[k]);
        channels[k].active = 0;
      }
      mutex->Unlock();
      return;
    }
    for (int32_t k = 0; k < channelCount; ++k) {
      SOggChannel* c = &channels[k];
      uint8_t cmd = snapshot[k * 8];
      if (c->sourceIndex < 0 || (cmd == 0 && c->playState == 0)) {
        SeeksDone(c);
        continue;
      }
      bool play = cmd != OGG_CMD_STOP && (cmd & OGG_CMD_PLAY);
      // A new play closes the old stream first, since both use the same decoder and source.
      if ((play || cmd == OGG_CMD_STOP) && c->playState != 0) StopChannel(c);
      if (cmd == OGG_CMD_STOP) EndActive(c);
      if (play)
        StartChannel(c, (cmd & OGG_CMD_LOOP) != 0, (cmd & OGG_CMD_SEEK) ? c->startMs : 0);
      else if (cmd != OGG_CMD_STOP && (cmd & OGG_CMD_SEEK))
        SeekChannel(c, c->startMs);
      SeeksDone(c);
      // States: 0 is closed, 1 plays once, 2 loops, and 3 has decoded its last data and lets the
      // source play out.
      if (c->playState != 0) RefillChannel(c, c->playState == 2);
    }
    int64_t tookMs = int64_t((Timing_Time() - began) / 1000);
    // Passes are paced to about 16 ms: one that took 5 sleeps for 11, and one that took 20 goes
    // straight on.
    int64_t wait = 16 - tookMs;
    if (wait > 0) Thread_Sleep(int32_t(wait));
  }
}

void COggThread::EndChannel(SOggChannel* c) {
  StopChannel(c);
  EndActive(c);
}

// A play the main thread asked for after this pass took its commands is
// still to start and keeps the voice: clearing the flag now would let the
// voice go while the next pass starts a stream nothing can stop.
void COggThread::EndActive(SOggChannel* c) {
  mutex->Lock();
  bool replayed = c->command != OGG_CMD_STOP && (c->command & OGG_CMD_PLAY);
  if (!replayed) c->active = 0;
  mutex->Unlock();
}

// Reading the error also clears it, so calling this after each step ties an error to that step.
void COggThread::CheckAL(const char* what) {
  if (int32_t e = Audio_Device()->GetError()) LogError("AL Error %x %s\n", e, what);
}

// If the sound cannot be opened the active flag is dropped, so the voice is released instead of
// waiting on a stream that never starts.
void COggThread::StartChannel(SOggChannel* c, bool looping, int32_t startMs) {
  bool opened = OpenSound(c, [this](const char* f, auto... a) { LogError(f, a...); });
  if (!opened) {
    EndActive(c);
    return;
  }
  CAudioDevice* device = Audio_Device();
  c->playState = looping ? 2 : 1;
  // OpenAL does not allow queueing on a source that holds a plain buffer, so whatever was attached
  // is removed first.
  device->SourceSetInt(c->source, eAP_Buffer, 0);
  if (int32_t e = device->GetError()) LogError("AL Error %x detaching buffer\n", e);
  // Loops are made by the decoder. On a looping source, queued buffers would never count as
  // processed and could not be refilled.
  device->SourceSetInt(c->source, eAP_Looping, 0);
  if (int32_t e = device->GetError()) LogError("AL Error %x set looping to false\n", e);
  if (startMs > 0) ov_time_seek(c->decoder, startMs);
  QueueAndPlay(c, looping);
}

// Fills both buffers, then queues them and starts the source under the lock, so that Position and
// SetPaused see the source and the counts change together. A stream with no data ends at once, and
// a very short one queues a single buffer. If paused, the buffers are queued but wait for the
// resume.
bool COggThread::QueueAndPlay(SOggChannel* c, bool looping) {
  nextHalf = 0;
  if (DecodeBuffer(c, c->buffers[0], looping) == 0) {
    EndChannel(c);
    return false;
  }
  int32_t n = DecodeBuffer(c, c->buffers[1], looping) > 0 ? 2 : 1;
  CAudioDevice* device = Audio_Device();
  mutex->Lock();
  device->SourceQueueBuffers(c->source, n, c->buffers);
  CheckAL("queueing buffers");
  c->processedBuffers = 0;
  c->live = 1;
  c->waiting = c->paused;
  if (!c->paused) {
    device->SourcePlay(c->source);
    CheckAL("playing source");
  }
  mutex->Unlock();
  return true;
}

// A source that never played stays initial through a stop and counts none of
// its buffers as played, so they cannot be unqueued one by one: the whole
// queue is let go at once, which OpenAL allows of a stopped or initial source.
void COggThread::UnqueueAll(SOggChannel* c) {
  // Callers hold the lock, so the queue and the counts that Position reads are reset together.
  CAudioDevice* device = Audio_Device();
  device->SourceStop(c->source);
  CheckAL("stopping source");
  device->SourceSetInt(c->source, eAP_Buffer, 0);
  CheckAL("unqueueing buffers");
  c->processedBuffers = 0;
  c->live = 0;
  c->waiting = 0;
}

// The seek counts the main thread asked for, carried out now.
void COggThread::SeeksDone(SOggChannel* c) {
  mutex->Lock();
  // Uses the count taken at the start of the pass, so a seek asked for since then remains pending.
  c->seeksDone = c->seeksTaken;
  mutex->Unlock();
}

// Fills one buffer and returns the bytes put in it, 0 for the end or an error. A looping stream
// goes back to its start inside the buffer, so there is no gap, and a short sound may repeat
// several times in one fill.
int32_t COggThread::DecodeBuffer(SOggChannel* c, uint32_t buffer, bool looping) {
  uint8_t* half = halves[nextHalf];
  int32_t filled = 0;
  int bitstream = 0;
  int32_t wraps = 0;
  while (filled < OGG_HALF_BYTES) {
    long r = ov_read(c->decoder, reinterpret_cast<char*>(half + filled), OGG_HALF_BYTES - filled, &bitstream);
    if (r > 0) {
      filled += int32_t(r);
      // Any data resets the count. Two ends in a row mean that the start gave nothing either, and
      // the loop stops there.
      wraps = 0;
    } else if (r < 0) {
      LogError("ov_read error: %d\n", int32_t(r));
      // The halves alternate with every call, on this path as well: 0, 1, 0.
      nextHalf ^= 1;
      return 0;
    } else {
      if (!looping) break;
      // A stream that gives nothing at all would wrap for ever.
      if (++wraps > 1) break;
      int e = ov_raw_seek(c->decoder, 0);
      if (e != 0) {
        LogError("ov_raw_seek error %d\n", e);
        break;
      }
    }
  }
  if (filled > 0) {
    CheckAL("before filling buffer");  // an error left by another call is not this fill's
    Audio_Device()->BufferData(buffer, c->streamChannels == 1 ? 1 : 2, half, filled, c->rate);
    // A buffer still queued keeps its old samples: nothing was filled.
    if (int32_t e = Audio_Device()->GetError()) {
      LogError("AL Error %x filling buffer\n", e);
      filled = 0;
    }
  }
  nextHalf ^= 1;
  return filled;
}

// Buffers the source has played come off it and are counted in one step
// under the lock (the position reads the count and the source's offset
// together); they are decoded again outside it.
void COggThread::RefillChannel(SOggChannel* c, bool looping) {
  CAudioDevice* device = Audio_Device();
  uint32_t freed[2] = {0, 0};
  int32_t n = 0;
  mutex->Lock();
  // Buffers queued for a pause to end have not played: they wait as they are.
  if (c->waiting) {
    if (!c->paused) {
      device->SourcePlay(c->source);
      CheckAL("playing source");
      c->waiting = 0;
    }
    mutex->Unlock();
    return;
  }
  // A paused stream that ran dry has played all it holds: those buffers are
  // counted and refilled, and wait for the resume.
  int32_t done = device->SourceGetInt(c->source, eAP_BuffersProcessed);
  for (; n < done && n < 2; ++n) {
    device->SourceUnqueueBuffers(c->source, 1, &freed[n]);
    if (int32_t e = device->GetError()) {
      LogError("AL Error %x unqueueing buffer\n", e);
      break;
    }
    c->processedBuffers++;
  }
  mutex->Unlock();
  int32_t refilled = 0;
  for (int32_t i = 0; i < n; ++i) {
    // State 3 also keeps a second freed buffer from being decoded after the first gave nothing.
    // The ids of refilled buffers are gathered at the front of the array, ready for queueing.
    if (c->playState != 3 && DecodeBuffer(c, freed[i], looping) > 0)
      freed[refilled++] = freed[i];
    else
      c->playState = 3;
  }
  mutex->Lock();
  if (refilled > 0) {
    device->SourceQueueBuffers(c->source, refilled, freed);
    CheckAL("queueing buffers");
  }
  bool ended = false;
  // The stream ends here and not when decoding does, so the buffers still queued at that point are
  // heard to the end.
  if (device->SourceState(c->source) == eASS_Stopped) {
    // Run dry: what was just queued plays, now or when a pause given
    // meanwhile ends.
    if (refilled == 0 && c->playState == 3) {
      ended = true;
    } else if (!c->paused) {
      device->SourcePlay(c->source);
      CheckAL("playing source");
    } else {
      c->waiting = 1;
    }
  }
  mutex->Unlock();
  // Done after the lock is released: EndChannel closes the decoder, and EndActive checks for a new
  // play first.
  if (ended) EndChannel(c);
}

// Both queued buffers hold sound from the old place, so they are dropped, the decoder is moved and
// the queue is built anew. The time is in milliseconds, as Tremor expects.
void COggThread::SeekChannel(SOggChannel* c, int32_t ms) {
  if (c->playState == 0) return;
  mutex->Lock();
  UnqueueAll(c);
  mutex->Unlock();
  // A stream that had decoded its end plays on from the new place: only a
  // one-shot drains (a looping one wraps).
  if (c->playState == 3) c->playState = 1;
  ov_time_seek(c->decoder, ms);
  QueueAndPlay(c, c->playState == 2);
}

void COggThread::StopChannel(SOggChannel* c) {
  if (c->playState == 0) return;
  mutex->Lock();
  UnqueueAll(c);
  mutex->Unlock();
  // Comes after the buffers are off the source; it also closes the file of a streamed sound.
  ov_clear(c->decoder);
  c->playState = 0;
}

// --- Front end

void COggAudio::Init(int32_t workers, int32_t channels) {
  Shutdown();
  workerCount = workers > 0 ? workers : 0;
  // Rounds up so that every worker has the same number of channels: 126 over 4 workers becomes 4 *
  // 32 = 128.
  channelCount = workerCount > 0 ? workerCount * ((channels + workerCount - 1) / workerCount) : 0;
  if (workerCount == 0) return;
  this->workers = static_cast<COggThread**>(MEM_ALLOC(sizeof(COggThread*) * size_t(workerCount)));
  // No thread starts yet; GetWorker starts one when a channel of that worker is first used.
  for (int32_t w = 0; w < workerCount; ++w) this->workers[w] = new COggThread();
}

// Waits for each running worker to stop its streams, so the sources must still exist. The worker
// count of 0 makes later calls on channels do nothing.
void COggAudio::Shutdown() {
  for (int32_t w = 0; w < workerCount; ++w) {
    if (!workers || !workers[w]) continue;
    workers[w]->Quit();
    delete workers[w];
  }
  MEM_FREE(workers);
  workers = nullptr;
  workerCount = 0;
}

// Channel 6 with 4 workers is local channel 2 - 1 = 1 of worker 2. Returns null when there are no
// workers, the channel is negative or the thread cannot start.
COggThread* COggAudio::GetWorker(int32_t channel, int32_t* local) {
  if (workerCount <= 0 || channel < 0) return nullptr;
  COggThread* t = workers[channel % workerCount];
  *local = channel / workerCount;
  if (!t->started && !t->Create(channel % workerCount, workerCount, channelCount / workerCount)) return nullptr;
  return t;
}

// Unlike GetWorker this never starts a thread; a worker not yet in use gives null.
SOggChannel* COggAudio::GetChannel(int32_t channel) {
  if (workerCount <= 0 || channel < 0) return nullptr;
  COggThread* t = workers[channel % workerCount];
  int32_t k = channel / workerCount;
  if (!t->started || k >= t->channelCount) return nullptr;
  return &t->channels[k];
}

// The path is looked up once and kept as the sound's own copy; a sound that already has one is
// left alone.
void COggAudio::FindFile(CAudioSound* sound) {
  if (!sound || !sound->streamed || sound->resolvedPath || !sound->fileName) return;
  char path[1024];
  if (LoadSave_FindFile(path, sizeof path, sound->fileName)) sound->resolvedPath = String_Dup(path);
}

// The sound must not be null. True means that the request was handed to the worker; a failure to
// open the data shows up later as the channel going inactive.
bool COggAudio::PlaySound(int32_t channel, CAudioSound* sound, bool looping, float startSeconds) {
  if (sound->streamed && !sound->resolvedPath) {
    DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                         sound->fileName ? sound->fileName : "");
    return false;
  }
  int32_t k = 0;
  COggThread* t = GetWorker(channel, &k);
  if (!t) return false;
  t->Play(k, sound, looping, startSeconds);
  return true;
}

void COggAudio::StopChannel(int32_t channel) {
  int32_t k = 0;
  if (COggThread* t = GetWorker(channel, &k)) t->Stop(k);
}

void COggAudio::SetPosition(int32_t channel, float seconds) {
  int32_t k = 0;
  if (COggThread* t = GetWorker(channel, &k)) t->SetPosition(k, seconds);
}

void COggAudio::SetPaused(int32_t channel, bool pause) {
  int32_t k = 0;
  if (COggThread* t = GetWorker(channel, &k)) t->SetPaused(k, pause);
}

bool COggAudio::IsPaused(int32_t channel) {
  int32_t k = 0;
  COggThread* t = GetWorker(channel, &k);
  return t && t->IsPaused(k);
}

float COggAudio::Position(int32_t channel, int32_t samplesPerBuffer, int32_t rate) {
  int32_t k = 0;
  COggThread* t = GetWorker(channel, &k);
  return t ? t->Position(k, samplesPerBuffer, rate) : 0.0f;
}

void COggAudio::Pause(int32_t channel) { SetPaused(channel, true); }
void COggAudio::Resume(int32_t channel) { SetPaused(channel, false); }

// Runs from the tick: prints what the workers logged and releases the streamed voices whose
// channel has ended. It relies on a voice having the same index as its source.
void COggAudio::Update() {
  for (int32_t w = 0; w < workerCount; ++w) {
    COggThread* t = workers[w];
    if (!t->started) continue;
    t->PrintErrors();
    for (int32_t k = 0; k < t->channelCount; ++k) {
      int32_t index = t->channels[k].sourceIndex;
      // Indices rise with k, so once one is past the voice table, the rest of this worker's are
      // too.
      if (index < 0 || index >= g_AudioVoices.Count) break;
      CAudioVoice* v = g_AudioVoices.Items[index];
      if (v && v->active && v->streamed && !t->IsActive(k)) Audio_ReleaseVoice(v);
    }
  }
}

void COggAudio::ResolveFile(CAudioSound* sound) {
  FindFile(sound);
  Ogg_GetSoundInfo(sound);
}

void Ogg_GetSoundInfo(CAudioSound* sound) {
  if (!sound || (sound->streamed && !sound->resolvedPath)) return;
  // A temporary channel without a source or buffers, used for its decoder. The data is opened,
  // measured and closed on the calling thread, with no worker involved.
  SOggChannel c;
  c.currentSound = sound;
  if (!OpenSound(&c, LogToConsole)) return;
  ogg_int64_t total = ov_pcm_total(c.decoder, -1);
  // 66150 samples at 44100 Hz give 1.5 seconds. A negative total, meaning the length is unknown,
  // is stored as 0.
  sound->length = total == OV_EINVAL || total < 0 ? 0.0f : float(double(total) / double(c.rate));
  sound->sampleRate = c.rate;
  sound->channels = c.streamChannels;
  sound->totalSamples = total < 0 ? 0 : int64_t(total);
  ov_clear(c.decoder);
}

// Decodes the whole sound on the calling thread and returns a new buffer name for the caller to
// keep, or 0 if the data cannot be opened or sized.
uint32_t DecompressOgg(CAudioSound* sound) {
  if (!HasOggData(sound)) return 0;
  const char* name = sound->fileName ? sound->fileName : "";
  DebugConsole->Output("Decoding ogg %s ...\n", name);
  SOggChannel c;
  c.currentSound = sound;
  int r = ov_open_callbacks(&c, c.decoder, nullptr, 0, kMemCallbacks);
  if (r < 0) {
    DebugConsole->Output("Error %d opening ogg stream for %s\n", r, name);
    return 0;
  }
  vorbis_info* info = ov_info(c.decoder, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1 || info->rate > 384000) {
    DebugConsole->Output("Error %d opening ogg stream for %s\n", OV_ENOTVORBIS, name);
    ov_clear(c.decoder);
    return 0;
  }
  // Samples are 16-bit, so a frame is 2 bytes in mono and 4 in stereo: one second of stereo at
  // 44100 Hz needs 176400 bytes.
  int32_t frameBytes = info->channels == 1 ? 2 : 4;
  int64_t total = ov_pcm_total(c.decoder, -1);
  int64_t expected = total > 0 ? total * frameBytes : 0;
  // The stream's own count of samples sizes the block: one that claims more
  // than a buffer can hold is refused rather than trusted.
  if (expected <= 0 || expected > 0x7fffffff) {
    DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                         int32_t(expected > 0x7fffffff ? -1 : expected), name);
    ov_clear(c.decoder);
    return 0;
  }
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(expected)));
  int64_t decoded = 0;
  int bitstream = 0;
  while (decoded < expected) {
    // The request is capped because ov_read takes an int. It may return less than asked, hence the
    // loop.
    int64_t want = expected - decoded;
    long n = ov_read(c.decoder, reinterpret_cast<char*>(block + decoded),
                            int(want > 0x40000000 ? 0x40000000 : want), &bitstream);
    if (n < 0) DebugConsole->Output("ov_read error: %d\n", int32_t(n));
    if (n <= 0) break;
    decoded += n;
  }
  // A short result is reported but still used: the buffer gets the bytes that were decoded.
  if (decoded != expected)
    DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int32_t(decoded), int32_t(expected));
  uint32_t buffer = 0;
  CAudioDevice* device = Audio_Device();
  device->GenBuffers(1, &buffer);
  device->BufferData(buffer, info->channels == 1 ? 1 : 2, block, int32_t(decoded), int32_t(info->rate));
  Audio_CheckALError("DecompressOgg: alBufferData");
  MEM_FREE(block);
  // The stream information belongs to the decoder, so this waits until the upload has read the
  // rate and channels.
  ov_clear(c.decoder);
  return buffer;
}
