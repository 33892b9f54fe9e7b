// video_host_headless.cpp - the host's part of new output records. Without
// a desktop front end there is no canvas: outputs draw into a heap buffer
// and offer no full-screen devices (see video_host.h).

#include "video/video_host.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "video/video_output.h"
#include "video/video_settings.h"

static void (*video_host_prepare_hook)(video_output *output) = nullptr;

void video_host_set_prepare(void (*prepare)(video_output *output))
{
    video_host_prepare_hook = prepare;
}

void video_output_host_prepare(video_output *output)
{
    output->buffer_ops = nullptr;
    output->canvas = video_canvas_ops{};
    if (video_host_prepare_hook != nullptr)
        video_host_prepare_hook(output);
}

void video_host_fullscreen_caps_init(video_chip_features *features)
{
    features->fullscreen_device_count = 0;
    features->fullscreen_device_names = nullptr;
}

int video_host_register_settings(void)
{
    static const resource_declaration none[] = {resource_end()};
    return resource_add_table(none);
}

int video_host_register_options(void)
{
    static const option_declaration options[] = {
        option_set("-fullscreen", "FullscreenEnabled", 1, "Start QARN in fullscreen mode"),
        option_end(),
    };
    return cmdline_add_table(options);
}

int video_host_init(void)
{
    return 0;
}

void video_host_shutdown(void)
{
}
