// log.cpp - named logs, the log sink and the debugger copy of every line.
#include "core/log.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "host/host.h"

static std::vector<char *> log_names; // a released slot holds nullptr
static bool log_names_exist = false;  // false after log_release_all
static FILE *log_sink_file = nullptr;
static log_sink_kind log_sink_current = LOG_SINK_NONE;
static char *log_file_name = nullptr;

static const char *const log_level_words[] = {"", "Warning - ", "Error - "};
enum log_level { LOG_LEVEL_INFO, LOG_LEVEL_WARNING, LOG_LEVEL_ERROR };

log_id log_register_name(const char *name)
{
    if (name == nullptr)
        return LOG_SILENT; // nothing to register; writes through it go nowhere
    log_names_exist = true;
    for (size_t i = 0; i < log_names.size(); i++) {
        if (log_names[i] == nullptr) {
            log_names[i] = string_dup(name);
            return static_cast<log_id>(i);
        }
    }
    log_names.push_back(string_dup(name));
    return static_cast<log_id>(log_names.size() - 1);
}

log_id log_keep_name(log_id log, const char *name)
{
    if (name != nullptr && log_names_exist && log >= 0 && static_cast<size_t>(log) < log_names.size()
        && log_names[static_cast<size_t>(log)] != nullptr
        && strcmp(log_names[static_cast<size_t>(log)], name) == 0)
        return log;
    return log_register_name(name);
}

void log_release_all(void)
{
    for (char *name : log_names)
        heap_free(name);
    log_names.clear();
    log_names.shrink_to_fit();
    log_names_exist = false;
}

// The prefix of a line of log, or false when the log writes nothing.
static bool log_build_prefix(log_id log, log_level level, std::string &prefix)
{
    if (log == LOG_SILENT)
        return false;
    if (log == LOG_DEFAULT)
        return true;
    if (!log_names_exist || log < 0 || static_cast<size_t>(log) >= log_names.size()
        || log_names[static_cast<size_t>(log)] == nullptr)
        return false;
    const char *name = log_names[static_cast<size_t>(log)];
    if (*name != '\0') {
        prefix = name;
        prefix += ": ";
        prefix += log_level_words[level];
    }
    return true;
}

// Every line of the message goes to the debugger output with the prefix; the
// message is cut at its line ends, an empty piece keeps an empty prefix.
// Only while the log has no sink: once a sink is open every line is there
// already.
static void log_copy_to_debugger(const std::string &prefix, const char *text)
{
    if (log_sink() != LOG_SINK_NONE)
        return;
    const char *piece = text;
    for (;;) {
        const char *end = strchr(piece, '\n');
        std::string line = end ? std::string(piece, static_cast<size_t>(end - piece)) : std::string(piece);
        host_log_debug_output(line.empty() ? "" : prefix.c_str(), line.c_str());
        if (end == nullptr)
            break;
        piece = end + 1;
    }
}

static int log_vwrite(log_id log, log_level level, const char *format, va_list args)
{
    std::string prefix;
    if (!log_build_prefix(log, level, prefix))
        return -1;

    // The sink and the debugger copy show the same text: both are formatted
    // once, by the C library, which also knows the floating-point conversions.
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return -1;
    std::string text(static_cast<size_t>(length), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);

    log_copy_to_debugger(prefix, text.c_str());
    if (log_sink_file == nullptr)
        return 0;
    // The line goes out whole in one write: the sink is unbuffered, so each
    // piece handed to it would be a write of its own.
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line += prefix;
    line += text.c_str();
    line += '\n';
    if (fwrite(line.data(), 1, line.size(), log_sink_file) != line.size())
        return -1;
    return 0;
}

// The host layer's own reports (a redirection that cannot be opened, a
// signal) are plain lines of the default log. The host's writer is a plain
// pointer, so this registration cannot run before it exists.
static void log_host_line(const char *text)
{
    log_write_plain("%s", text);
}
[[maybe_unused]] static const bool log_host_writer_registered = (host_set_log_writer(log_host_line), true);

#define LOG_WRITE_BODY(log, level)                 \
    va_list args;                                  \
    va_start(args, format);                        \
    int result = log_vwrite(log, level, format, args); \
    va_end(args);                                  \
    return result

int log_write_info(log_id log, const char *format, ...) { LOG_WRITE_BODY(log, LOG_LEVEL_INFO); }
int log_write_warning(log_id log, const char *format, ...) { LOG_WRITE_BODY(log, LOG_LEVEL_WARNING); }
int log_write_error(log_id log, const char *format, ...) { LOG_WRITE_BODY(log, LOG_LEVEL_ERROR); }
int log_write_plain(const char *format, ...) { LOG_WRITE_BODY(LOG_DEFAULT, LOG_LEVEL_INFO); }

int log_vwrite_plain(const char *format, va_list args)
{
    return log_vwrite(LOG_DEFAULT, LOG_LEVEL_INFO, format, args);
}

int log_start(void)
{
    // Components register their names after the sink is chosen; a name
    // registered earlier means start-up is out of order.
    if (log_names_exist && !log_names.empty())
        return -1;
    if (log_sink_file != nullptr)
        return 0;

    if (log_file_name == nullptr || *log_file_name == '\0') {
        log_sink_file = host_open_log_file();
        log_sink_current = log_sink_file ? LOG_SINK_FILE : LOG_SINK_NONE;
        return 0;
    }
    if (strcmp(log_file_name, "-") == 0) {
        log_sink_file = stdout;
        setvbuf(stdout, nullptr, _IONBF, 0);
        log_sink_current = LOG_SINK_STDOUT;
        return 0;
    }
    log_sink_file = fopen(log_file_name, "w");
    if (log_sink_file == nullptr)
        return -1;
    setvbuf(log_sink_file, nullptr, _IONBF, 0);
    log_sink_current = LOG_SINK_FILE;
    return 0;
}

// Closes the sink; start-up opens it once, tests may open it again.
void log_close_sink(void)
{
    if (log_sink_file != nullptr && log_sink_file != stdout)
        fclose(log_sink_file);
    else if (log_sink_file == stdout)
        fflush(stdout);
    log_sink_file = nullptr;
    log_sink_current = LOG_SINK_NONE;
}

log_sink_kind log_sink(void)
{
    return log_sink_current;
}

int log_set_file_name(const char *name, int param)
{
    string_assign(&log_file_name, name);
    return 0;
}

void log_release_file_name(void)
{
    heap_free(log_file_name);
    log_file_name = nullptr;
}

static const resource_declaration log_resources[] = {
    resource_string("LogFileName", "", &log_file_name, log_set_file_name),
    resource_end(),
};

static const option_declaration log_options[] = {
    option_set_arg("-logfile", "LogFileName", "<name>", "Specify log file name"),
    option_end(),
};

int log_register_resources(void)
{
    return resource_add_table(log_resources);
}

int log_register_options(void)
{
    return cmdline_add_table(log_options);
}
