// sound_render.cpp - lazy rendering up to the machine clock and the
// once-per-frame hand-over to the driver with its flow control (see
// sound.h).

#include "sound/sound.h"
#include "sound/sound_internal.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "core/speed.h"
#include "machine/maincpu.h"

// Samples pile up in one interleaved buffer. sound_render_to_now appends what the machine clock
// has made due, opening the device if none is open, and sound_end_of_frame takes whole blocks off
// the front, averages them down, checks the device's fill, writes them and slides the rest to the
// start. Between calls sound_core.fill marks the end of the valid frames, render_clock decides how
// many samples are due, and cycle_clock how many cycles the engines still have to run. During a
// timed suspension rendering returns 1, and sound_end_of_frame watches for its end.
int16_t sound_sample_buffer[SOUND_BUFFER_FRAMES * SOUND_CHANNELS_MAX];

namespace {

long (*sound_time_now)(void) = nullptr;

long sound_now(void)
{
    if (sound_time_now != nullptr)
        return sound_time_now();
    return static_cast<long>(time(nullptr));
}

int sound_suspension_in_force(void)
{
    // Setting the suspend time to 0 also ends a suspension already begun, whatever its start time.
    return sound_suspend_time > 0 && sound_core.suspend_start != 0;
}

void sound_start_suspension(const char *reason)
{
    sound_core.suspend_start = sound_now();
    log_write_warning(sound_log, "suspend, disabling sound for %d secs (%s)", sound_suspend_time,
                      reason);
    // The device is not closed here, because callers are still in the middle of a frame; the next
    // sound_end_of_frame closes it, and rendering opens it again once the time is up.
    sound_core.reopen_request = 1;
}

// Moves the frames from frame `from` to the end of the fill down to frame
// `to`.
void sound_move_frames_down(int to, int from)
{
    int channels = sound_core.channels;
    // The ranges may overlap, hence memmove. The length comes from the old fill, so callers must
    // lower fill only after this call.
    std::memmove(sound_sample_buffer + to * channels, sound_sample_buffer + from * channels,
                 sizeof(int16_t) * (sound_core.fill - from) * channels);
}

// Averages each group of factor rendered frames into one output frame.
int sound_decimate(int frames)
{
    int factor = sound_core.oversample_factor;
    int shift = sound_core.oversample_shift;
    int channels = sound_core.channels;
    // frames must be a multiple of the factor. With factor 4 and fill 1100, frames 1024 give 256
    // output frames; the 76 frames behind them move down to 256 and fill becomes 332.
    int out = frames >> shift;
    for (int c = 0; c < channels; c++) {
        for (int i = 0; i < out; i++) {
            int32_t sum = 0;
            for (int j = 0; j < factor; j++)
                sum += sound_sample_buffer[(i * factor + j) * channels + c];
            // Averaging in place works because output frame i never lies beyond the first frame of
            // its own group, so no later group is overwritten before it is read.
            sound_sample_buffer[i * channels + c] = static_cast<int16_t>(sum >> shift);
        }
    }
    sound_move_frames_down(out, frames);
    sound_core.fill = sound_core.fill - frames + out;
    return out;
}

// The device is about to run dry: refill it with the last level so that it
// does not click, and let the pacer start a new window. 1 when the output
// was suspended or failed.
int sound_refill_drained(void)
{
    if (sound_suspend_time > 0) {
        long now = sound_now();
        // One drain is just refilled; a second within the same clock second means the host cannot
        // keep up, so output pauses instead.
        if (now == sound_core.last_drain_second) {
            sound_start_suspension("buffer overruns");
            return 1;
        }
        sound_core.last_drain_second = now;
    }
    // One fragment stays free. The caller comes here with at most one fragment queued, so the
    // refill cannot exceed the buffer: with 4 fragments of 512, 1536 frames join at most 512.
    int n = sound_core.buffer_frames - sound_core.fragment_size;
    if (n > 0 && sound_write_held_samples(n, 0) != 0)
        return 1;
    // Tells the next sound_adapt_speed that the jump in fill came from this refill and not from
    // drift.
    sound_core.drained_fill = n;
    log_write_warning(sound_log, "Buffer drained");
    speed_resync();
    return 0;
}

// Bends the cycles per sample by the device's fill level (used frames
// queued) before frames are written. 1 when the output ended.
int sound_adapt_speed(int used, int frames, int speed_percent)
{
    double buffer = sound_core.buffer_frames;
    bool sample_based = !sound_core.cycle_based;
    if (sample_based && sound_speed_adjustment == SOUND_ADJUST_ADJUSTING) {
        // After a drain the fill change starts from zero.
        if (sound_core.drained_fill != 0)
            sound_core.previous_fill = used;
        // A growing fill raises the cycles per sample, so fewer samples are made. A rise from 1000
        // to 1200 in a buffer of 2000 multiplies the factor by 1.09; the effect accumulates over
        // frames.
        sound_core.speed_factor *= 1.0 + 0.9 * (used - sound_core.previous_fill) / buffer;
    } else if (speed_percent > 0) {
        // At 200 percent each sample spans twice the machine cycles, so the sample count per host
        // second stays the same. A speed of 0 leaves the factor as it was.
        sound_core.speed_factor = speed_percent / 100.0;
    }
    sound_core.previous_fill = used;
    sound_core.drained_fill = 0;
    // Neutral when the device would hold five sixths of its buffer after
    // this write.
    if (sample_based && sound_speed_adjustment != SOUND_ADJUST_EXACT)
        sound_core.speed_factor *= 0.9 + 0.12 * (frames + used) / buffer;
    sound_core.cycles_per_sample = sound_core.speed_factor * sound_core.base_cycles_per_sample;

    // The samples from one machine frame must stay below the device buffer's size: 20000 cycles at
    // 20 per sample make 1000, too many for a buffer of 1000.
    if (sound_core.cycles_per_frame / sound_core.cycles_per_sample >= buffer) {
        if (sound_suspend_time > 0)
            sound_start_suspension("running too slow");
        else
            sound_error("running too slow.");
        return 1;
    }
    return 0;
}

int sound_write_frames(int frames)
{
    int channels = sound_core.channels;
    if (sound_core.driver->write != nullptr
        && sound_core.driver->write(sound_sample_buffer, frames * channels) != 0)
        return sound_error("write to sounddevice failed.");
    // frames can be 0 when the device has no room, and the last-frame index would then be
    // negative. The last level has to be saved before the move overwrites it.
    if (frames > 0) {
        for (int c = 0; c < channels; c++)
            sound_core.last_sample[c] = sound_sample_buffer[(frames - 1) * channels + c];
        sound_move_frames_down(0, frames);
        sound_core.fill -= frames;
    }
    return 0;
}

int sound_pace_by_device(void)
{
    // Without free_space there is no fill level to pace by.
    return sound_core.driver != nullptr && sound_core.driver->free_space != nullptr
           && (sound_core.cycle_based || sound_speed_adjustment == SOUND_ADJUST_EXACT);
}

} // namespace

void sound_set_time_source(long (*now)(void))
{
    sound_time_now = now;
}

int sound_configure_engines(void)
{
    sound_core.cycle_based = sid_engine_is_cycle_based();
    int engine_rate;
    if (sound_core.cycle_based) {
        // A cycle-based engine renders slower at higher speed, so the host,
        // playing at its full rate, keeps the emulation's pace.
        int speed = sound_core.speed_percent != 0 ? sound_core.speed_percent : 100;
        sound_core.oversample_shift = 0;
        sound_core.oversample_factor = 1;
        engine_rate = sound_sample_rate * 100 / speed;
    } else {
        sound_core.oversample_shift = sound_oversample;
        sound_core.oversample_factor = 1 << sound_oversample;
        engine_rate = sound_sample_rate * sound_core.oversample_factor;
    }
    for (int c = 0; c < sound_core.channels; c++) {
        if (sid_engine_configure(sound_core.engines[c], engine_rate, sound_core.cycles_per_second)
            == 0)
            return sound_error("Cannot initialize SID engine");
    }
    // This is per rendered sample, before averaging: 1000000 cycles at 50000 Hz give 20, and 4x
    // oversampling makes it 5.
    sound_core.base_cycles_per_sample =
        static_cast<double>(sound_core.cycles_per_second) / sound_sample_rate;
    if (sound_core.oversample_factor > 1) {
        sound_core.base_cycles_per_sample /= sound_core.oversample_factor;
        log_write_info(sound_log, "Using %dx oversampling", sound_core.oversample_factor);
    }
    // All clocks restart at the present, so cycles not yet rendered would be lost;
    // sound_end_of_frame renders up to now before it configures again.
    sound_core.cycle_clock = maincpu_clock;
    sound_core.dump_clock = maincpu_clock;
    sound_core.render_clock = maincpu_clock;
    sound_core.speed_factor = 1.0;
    sound_core.cycles_per_sample = sound_core.base_cycles_per_sample;
    return 0;
}

int sound_render_to_now(void)
{
    // A non-zero result does not always mean an error: sound that is off or suspended also returns
    // 1, and callers just skip their output.
    if (sound_enabled == 0 || sound_suspension_in_force())
        return 1;
    if (sound_core.driver == nullptr) {
        int result = sound_open_device();
        if (result != 0)
            return result;
        sound_core.open = 1;
    }
    int channels = sound_core.channels;
    int n;
    if (!sound_core.cycle_based) {
        n = sound_samples_due();
        // Neither clock moves, so these cycles still count in the next call.
        if (n == 0)
            return 0;
        if (sound_core.fill + n > SOUND_BUFFER_FRAMES)
            return sound_error("Sound buffer overflow.");
        int cycles = static_cast<int>(maincpu_clock - sound_core.cycle_clock);
        for (int c = 0; c < channels; c++) {
            // Each channel gets its own copy, since an engine may subtract what it consumed and
            // leave the next channel too few cycles.
            int engine_cycles = cycles;
            sid_engine_render(sound_core.engines[c],
                              sound_sample_buffer + sound_core.fill * channels + c, n, channels,
                              &engine_cycles);
        }
        // Advancing by whole samples, not to the machine clock, carries the remainder over: after
        // 50 cycles at 20 per sample, 2 samples are made and 10 cycles stay due.
        sound_core.render_clock += n * sound_core.cycles_per_sample;
    } else {
        n = 0;
        for (int c = 0; c < channels; c++) {
            int cycles = static_cast<int>(maincpu_clock - sound_core.cycle_clock);
            // Here the engine decides the count, limited by the room left. The last channel's
            // count moves the shared fill, so the channels must yield equal counts for equal
            // cycles.
            n = sid_engine_render(sound_core.engines[c],
                                  sound_sample_buffer + sound_core.fill * channels + c,
                                  SOUND_BUFFER_FRAMES - sound_core.fill, channels, &cycles);
            // Cycles left over mean that the buffer filled up before the engine reached the
            // present.
            if (cycles > 0)
                return sound_error("Sound buffer overflow (cycle based)");
        }
    }
    sound_core.fill += n;
    sound_core.cycle_clock = maincpu_clock;
    return 0;
}

int sound_catch_up(void)
{
    return sound_render_to_now();
}

void sound_resync_clock(void)
{
    // The engines skip the cycles passed since the last render; render_clock and the buffered
    // samples stay as they are.
    sound_core.cycle_clock = maincpu_clock;
}

void sound_reset_clocks(void)
{
    sound_core.render_clock = maincpu_clock;
    sound_core.dump_clock = maincpu_clock;
    sound_core.cycle_clock = maincpu_clock;
    // Samples rendered before the reset and not yet written are dropped.
    sound_core.fill = 0;
    for (int c = 0; c < sound_core.channels; c++)
        if (sound_core.engines[c] != nullptr)
            sid_engine_reset(sound_core.engines[c], maincpu_clock);
}

int sound_samples_due(void)
{
    // Guards the division while no rate has been configured.
    if (sound_core.cycles_per_sample == 0)
        return 0;
    // A clock behind the render clock (a reset before the engines heard of
    // it) has nothing due rather than a negative count.
    double due = (maincpu_clock - sound_core.render_clock) / sound_core.cycles_per_sample;
    return due > 0 ? static_cast<int>(due) : 0;
}

int sound_write_held_samples(int n, int direction)
{
    if (sound_core.driver == nullptr || sound_core.driver->write == nullptr || n <= 0)
        return 0;
    int channels = sound_core.channels;
    // A separate buffer, because sound_sample_buffer may still hold rendered frames waiting to be
    // written.
    std::vector<int16_t> samples(static_cast<size_t>(n) * channels);
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < channels; c++) {
            int32_t last = sound_core.last_sample[c];
            // A negative direction fades out, a positive one fades in, and 0 holds the level. With
            // n 4 and last 1000 the fades give 1000, 750, 500, 250 and 0, 250, 500, 750.
            int32_t v = direction < 0 ? last * (n - i) / n : direction > 0 ? last * i / n : last;
            samples[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(v);
        }
    }
    if (sound_core.driver->write(samples.data(), n * channels) != 0)
        return sound_error("write to sound device failed.");
    return 0;
}

void sound_output_suspend(void)
{
    const sound_driver *driver = sound_core.driver;
    if (driver == nullptr)
        return;
    if (driver->write != nullptr && !sound_core.suspended && driver->fade_on_suspend) {
        if (sound_write_held_samples(sound_core.fragment_size, -1) != 0)
            return;
    }
    // If the driver's suspend fails the flag stays clear, so the device still counts as playing.
    if (driver->suspend == nullptr || sound_core.suspended || driver->suspend() == 0)
        sound_core.suspended = 1;
}

void sound_output_resume(void)
{
    const sound_driver *driver = sound_core.driver;
    if (driver == nullptr || !sound_core.suspended)
        return;
    // A driver that cannot resume yet keeps the flag set, and the next frame tries again. The
    // fade-in follows only once the device plays.
    sound_core.suspended = driver->resume != nullptr ? driver->resume() : 0;
    if (driver->write != nullptr && !sound_core.suspended && driver->fade_on_suspend)
        sound_write_held_samples(sound_core.fragment_size, 1);
}

double sound_end_of_frame(int speed_percent)
{
    if (sound_enabled == 0) {
        if (sound_core.open)
            sound_close_device();
        return 0.0;
    }
    if (sound_core.reopen_request) {
        if (sound_core.open)
            sound_close_device();
        sound_core.reopen_request = 0;
    }
    if (sound_suspension_in_force()) {
        long elapsed = sound_now() - sound_core.suspend_start;
        // A negative span means the clock was set back; ending the suspension then avoids a wait
        // of unknown length.
        if (elapsed < 0 || elapsed >= sound_suspend_time)
            sound_core.suspend_start = 0;
    }
    if (sound_render_to_now() != 0)
        return 0.0;
    if (sound_core.reconfigure_request) {
        if (sound_configure_engines() != 0)
            return 0.0;
        // Cleared only on success, so the request survives a failure.
        sound_core.reconfigure_request = 0;
    }
    const sound_driver *driver = sound_core.driver;
    // In warp a device that drains in real time could not keep up: its
    // samples are dropped and it stays paused until warp ends.
    if (sound_core.warp && driver->free_space != nullptr) {
        // Without emptying it here, the buffer would overflow during a long warp.
        sound_core.fill = 0;
        return 0.0;
    }
    sound_output_resume();
    if (driver->flush != nullptr) {
        char *text = sound_core.engines[0] != nullptr ? sid_engine_describe(sound_core.engines[0])
                                                      : nullptr;
        int result = driver->flush(text != nullptr ? text : "");
        heap_free(text);
        if (result != 0) {
            sound_error("cannot flush.");
            return 0.0;
        }
    }
    // A block is one device fragment after averaging. With factor 4 and fragment 512 it is 2048
    // frames, so a fill of 5000 gives 4096 now and leaves 904.
    int block = sound_core.oversample_factor * sound_core.fragment_size;
    int frames = sound_core.fill - sound_core.fill % block;
    if (frames == 0)
        return 0.0;
    if (sound_core.oversample_factor > 1)
        frames = sound_decimate(frames);

    if (driver->free_space != nullptr) {
        int space = driver->free_space();
        if (space < 0 || space > sound_core.buffer_frames) {
            log_write_warning(sound_log, "fragment problems %d %d", space,
                              sound_core.buffer_frames);
            sound_error("fragment problems.");
            return 0.0;
        }
        int used = sound_core.buffer_frames - space;
        if (used <= sound_core.fragment_size) {
            // This frame's samples wait for the next one.
            sound_refill_drained();
            return 0.0;
        }
        if (sound_adapt_speed(used, frames, speed_percent) != 0)
            return 0.0;
        // Writes only what fits as long as more than this chunk is already queued; the rest stays
        // at the front of the buffer.
        if (space < frames && frames < used)
            frames = space;
    }
    if (sound_write_frames(frames) != 0)
        return 0.0;
    // Room is asked for again because the write changed it. With 1512 free, a fragment of 512 and
    // 100 frames buffered at 45000 Hz, the result is 900 / 45000 = 0.02 seconds.
    if (sound_pace_by_device())
        return static_cast<double>(driver->free_space() - sound_core.fragment_size
                                   - sound_core.fill)
               / sound_core.rate;
    return 0.0;
}

int sound_buffered_frames(void)
{
    return sound_core.fill;
}

double sound_cycles_per_sample(void)
{
    // With oversampling this counts cycles per rendered sample, not per frame sent to the device.
    return sound_core.cycles_per_sample;
}
