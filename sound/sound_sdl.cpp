// sound_sdl.cpp - "sdl", the host sound driver on SDL2 audio.
//
// Samples are queued to the device (SDL_QueueAudio) rather than fed from a
// callback, so all driver state stays on the emulation thread. The sound
// core's buffer of fragment size x fragment count frames is the most the
// queue is allowed to hold: the free space is that minus what is still
// queued. Suspend pauses the device (a queue has no stale loop to replay, so
// the last level needs no refill); resume starts it again.
// SoundDeviceArg names an SDL output device; none opens the default one.
// This is the only file of the core that includes SDL.

#include <SDL.h>

#include "sound/sound.h"

namespace {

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
        SDL_ClearQueuedAudio(sound_sdl.device);
        SDL_CloseAudioDevice(sound_sdl.device);
        sound_sdl.device = 0;
    }
    if (sound_sdl.subsystem_up) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound_sdl.subsystem_up = 0;
    }
}

int sound_sdl_open(const char *param, int *rate, int *fragment_size, int *fragment_count,
                   int *channels)
{
    sound_sdl_close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sound_driver_failure("Cannot initialize SDL audio:\n%s", SDL_GetError());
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
    sound_sdl.device = SDL_OpenAudioDevice(param, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (sound_sdl.device == 0) {
        sound_driver_failure("Cannot open SDL audio device:\n%s", SDL_GetError());
        sound_sdl_close();
        return -1;
    }
    *rate = have.freq;
    sound_sdl.channels = *channels;
    sound_sdl.buffer_frames = *fragment_size * *fragment_count;
    SDL_PauseAudioDevice(sound_sdl.device, 0);
    return 0;
}

int sound_sdl_write(const int16_t *samples, int count)
{
    if (sound_sdl.device == 0)
        return -1;
    if (SDL_QueueAudio(sound_sdl.device, samples, static_cast<Uint32>(count) * sizeof(int16_t))
        != 0)
        return -1;
    return 0;
}

int sound_sdl_free_space(void)
{
    if (sound_sdl.device == 0)
        return 0;
    int queued = static_cast<int>(SDL_GetQueuedAudioSize(sound_sdl.device)
                                  / (sizeof(int16_t) * sound_sdl.channels));
    // The core may queue a little past its buffer (a drain refill on top of
    // a late frame); that reads as a full device, never as negative room.
    int space = sound_sdl.buffer_frames - queued;
    return space < 0 ? 0 : space;
}

int sound_sdl_suspend(void)
{
    if (sound_sdl.device != 0)
        SDL_PauseAudioDevice(sound_sdl.device, 1);
    return 0;
}

int sound_sdl_resume(void)
{
    if (sound_sdl.device != 0)
        SDL_PauseAudioDevice(sound_sdl.device, 0);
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
