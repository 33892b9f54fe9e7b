// sound_sdl.cpp - "sdl", the host sound driver on SDL2 audio.
//
// Samples are queued to the device (SDL_QueueAudio) rather than fed from a
// callback, so all driver state stays on the emulation thread. The sound
// core's buffer of fragment size x fragment count frames is the most the
// queue is allowed to hold: the free space is that minus what is still
// queued. Suspend pauses the device (a queue has no stale loop to replay, so
// the last level needs no refill); resume starts it again.
// SoundDeviceArg names an SDL output device; none opens the default one.
// This is the only file of the core that includes SDL. SDL2's library is
// loaded when the driver is first opened: a run with another driver never
// loads it.

#include <SDL.h>

#include "host/host_library.h"
#include "sound/sound.h"

namespace {

// The SDL functions the driver calls, bound at its first open.
struct sound_sdl_api {
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_QueueAudio) QueueAudio;
    decltype(&::SDL_GetQueuedAudioSize) GetQueuedAudioSize;
    decltype(&::SDL_ClearQueuedAudio) ClearQueuedAudio;
};

sound_sdl_api sdl;
int sound_sdl_loaded;   // 0 not yet tried, 1 bound, -1 failed

int sound_sdl_load(const char **error)
{
    static const char *failure = nullptr;
    if (sound_sdl_loaded == 0) {
        const host_library_symbol table[] = {
            {"SDL_InitSubSystem", &sdl.InitSubSystem},
            {"SDL_QuitSubSystem", &sdl.QuitSubSystem},
            {"SDL_GetError", &sdl.GetError},
            {"SDL_OpenAudioDevice", &sdl.OpenAudioDevice},
            {"SDL_CloseAudioDevice", &sdl.CloseAudioDevice},
            {"SDL_PauseAudioDevice", &sdl.PauseAudioDevice},
            {"SDL_QueueAudio", &sdl.QueueAudio},
            {"SDL_GetQueuedAudioSize", &sdl.GetQueuedAudioSize},
            {"SDL_ClearQueuedAudio", &sdl.ClearQueuedAudio},
            {nullptr, nullptr},
        };
        sound_sdl_loaded = host_library_bind(HOST_SDL2_LIBRARY, table, &failure) == 0 ? 1 : -1;
    }
    *error = failure;
    return sound_sdl_loaded > 0 ? 0 : -1;
}

struct sound_sdl_state {
    SDL_AudioDeviceID device;
    int channels;
    int buffer_frames;
    int subsystem_up;
};

sound_sdl_state sound_sdl;

void sound_sdl_close(void)
{
    if (sound_sdl.device != 0) {
        sdl.ClearQueuedAudio(sound_sdl.device);
        sdl.CloseAudioDevice(sound_sdl.device);
        sound_sdl.device = 0;
    }
    if (sound_sdl.subsystem_up) {
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
        sound_sdl.subsystem_up = 0;
    }
}

int sound_sdl_open(const char *param, int *rate, int *fragment_size, int *fragment_count,
                   int *channels)
{
    sound_sdl_close();
    const char *load_error = nullptr;
    if (sound_sdl_load(&load_error) < 0) {
        sound_driver_failure("Cannot initialize SDL audio:\n%s", load_error);
        return -1;
    }
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sound_driver_failure("Cannot initialize SDL audio:\n%s", sdl.GetError());
        return -1;
    }
    sound_sdl.subsystem_up = 1;
    SDL_AudioSpec want{};
    want.freq = *rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(*channels);
    want.samples = static_cast<Uint16>(*fragment_size);
    want.callback = nullptr; // queued output
    SDL_AudioSpec have{};
    // The device may pick its own rate (the core then renders at it); the
    // sample format and channel count are converted by SDL when they differ.
    sound_sdl.device = sdl.OpenAudioDevice(param, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (sound_sdl.device == 0) {
        sound_driver_failure("Cannot open SDL audio device:\n%s", sdl.GetError());
        sound_sdl_close();
        return -1;
    }
    *rate = have.freq;
    sound_sdl.channels = *channels;
    sound_sdl.buffer_frames = *fragment_size * *fragment_count;
    sdl.PauseAudioDevice(sound_sdl.device, 0);
    return 0;
}

int sound_sdl_write(const int16_t *samples, int count)
{
    if (sound_sdl.device == 0)
        return -1;
    if (sdl.QueueAudio(sound_sdl.device, samples, static_cast<Uint32>(count) * sizeof(int16_t))
        != 0)
        return -1;
    return 0;
}

int sound_sdl_free_space(void)
{
    if (sound_sdl.device == 0)
        return 0;
    int queued = static_cast<int>(sdl.GetQueuedAudioSize(sound_sdl.device)
                                  / (sizeof(int16_t) * sound_sdl.channels));
    // The core may queue a little past its buffer (a drain refill on top of
    // a late frame); that reads as a full device, never as negative room.
    int space = sound_sdl.buffer_frames - queued;
    return space < 0 ? 0 : space;
}

int sound_sdl_suspend(void)
{
    if (sound_sdl.device != 0)
        sdl.PauseAudioDevice(sound_sdl.device, 1);
    return 0;
}

int sound_sdl_resume(void)
{
    if (sound_sdl.device != 0)
        sdl.PauseAudioDevice(sound_sdl.device, 0);
    return 0;
}

const sound_driver sound_sdl_driver = {
    "sdl", sound_sdl_open, sound_sdl_write, nullptr, nullptr, sound_sdl_free_space,
    sound_sdl_close, sound_sdl_suspend, sound_sdl_resume, 0,
};

} // namespace

int sound_sdl_register(void)
{
    return sound_add_driver(&sound_sdl_driver);
}
