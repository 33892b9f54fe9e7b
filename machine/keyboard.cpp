// keyboard.cpp - the C64 keyboard matrix and keymap files (see keyboard.h).

#include "machine/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/event.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/random.h"
#include "core/sysfile.h"
#include "machine/c64restore.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"

// Turns host key events into a C64 key matrix and reads and writes the keymap files that steer the
// translation. A host key goes to RESTORE, a joystick keyset or an entry of keymap_table; an entry
// changes the working row and column words, and an alarm later copies these to the published pair
// and calls the machine hook. Recorded events carry the published rows, so playback skips the
// delay. keyboard_setup must run before keymaps load or host changes get an alarm; until then only
// the choice of keymap is stored.
uint32_t keyboard_key_matrix[KEYBOARD_MATRIX_ROWS];
uint32_t keyboard_column_matrix[KEYBOARD_MATRIX_COLUMNS];
uint32_t keyboard_published_matrix[KEYBOARD_MATRIX_ROWS];
uint32_t keyboard_published_columns[KEYBOARD_MATRIX_COLUMNS];

int keyboard_keymap_index = 1;
char *keyboard_keymap_file[2] = {nullptr, nullptr};

// One matrix key for a host key. The flags say what happens to the C64 shift keys, and whether
// this is the entry used while a host shift is held. RESTORE, keyset and other special keys are
// kept outside the table.
struct keymap_entry {
    int32_t key;
    int32_t row;
    int32_t column;
    uint32_t flags;
};

struct matrix_position {
    int row;
    int column;
};

// Room for the first table; std::vector grows it by half as the format's
// own table does.
constexpr size_t KEYMAP_INITIAL_ROOM = 149;
// A line is read up to this many characters; the rest reads as a new line.
constexpr int KEYMAP_LINE_LENGTH = 998;
// "!INCLUDE" chains deeper than this are refused: a chain of distinct files
// that long is a mistake, and the bound keeps the reader's stack small.
constexpr int KEYMAP_INCLUDE_DEPTH = 16;

static log_id keyboard_log = LOG_SILENT;
// Null until keyboard_setup creates it; until then a host change alters the working matrix without
// scheduling its publication.
static struct alarm *keyboard_alarm = nullptr;
static keyboard_machine_hook keyboard_hook = nullptr;
static bool keyboard_is_set_up = false;

static std::vector<keymap_entry> keymap_table;
static matrix_position keyboard_left_shift = {0, 0}, keyboard_right_shift = {0, 0};
static int keyboard_vshift = KEYBOARD_VSHIFT_NONE;
// What is held is kept apart from the matrix bits. A key that needs no shift opens the C64 shift
// switches while these flags stay set, and its release can then close them again.
static bool keyboard_left_shift_held = false, keyboard_right_shift_held = false,
            keyboard_vshift_held = false;
static matrix_position keyboard_last_key = {0, 0};
// Unassigned is -1, a number keymap_parse_entry refuses for a key, so it cannot clash with an
// assigned one.
static int32_t keyboard_restore_key[2] = {-1, -1};
static int32_t keyboard_key_4080 = -1, keyboard_key_caps = -1;
// Full names of the keymap files being read, outermost first.
static std::vector<std::string> keymap_include_stack;

// During playback the recorded matrix alone drives the machine.
static bool keyboard_playback_running(void)
{
    return event_playback_active() != 0;
}

// --- The matrix --------------------------------------------------------

static bool keyboard_position_valid(int row, int column)
{
    return row >= 0 && column >= 0 && row < KEYBOARD_C64_ROWS && column < KEYBOARD_C64_COLUMNS;
}

// Row word and column word change together, so both scan directions agree.
static void keyboard_matrix_set(int row, int column, bool pressed)
{
    // This also makes a shift key with a negative position harmless: after "!LSHIFT -1 0" each
    // request to press or lift the left shift ends here.
    if (!keyboard_position_valid(row, column))
        return;
    if (pressed) {
        // The two arrays are transposes of each other: pressing row 1, column 2 sets bit 2 (value
        // 4) in row word 1 and bit 1 (value 2) in column word 2.
        keyboard_key_matrix[row] |= 1u << column;
        keyboard_column_matrix[column] |= 1u << row;
    } else {
        keyboard_key_matrix[row] &= ~(1u << column);
        keyboard_column_matrix[column] &= ~(1u << row);
    }
}

// Each row takes four bytes, lowest byte first, which is the layout keyboard_replay_matrix_event
// reads back. The caller supplies KEYBOARD_MATRIX_BYTES bytes.
static void keyboard_matrix_bytes(const uint32_t *rows, uint8_t *bytes)
{
    for (int r = 0; r < KEYBOARD_MATRIX_ROWS; r++)
        store_le32(bytes + 4 * r, rows[r]);
}

static void keyboard_publish_now(void)
{
    memcpy(keyboard_published_columns, keyboard_column_matrix, sizeof keyboard_column_matrix);
    memcpy(keyboard_published_matrix, keyboard_key_matrix, sizeof keyboard_key_matrix);
    // The hook runs after both copies, so whatever it reads from the published rows and columns
    // agrees.
    if (keyboard_hook != nullptr)
        keyboard_hook(keyboard_published_matrix);
}

static void keyboard_latch_fired(int32_t lateness)
{
    alarm_unset(keyboard_alarm);
    alarm_scheduler_rescan(maincpu_alarms);
    keyboard_publish_now();
    // The event is taken when the change becomes visible, not when the host key moved. The random
    // delay is therefore already part of its timing, and replay must not add another.
    if (event_record_active()) {
        uint8_t bytes[KEYBOARD_MATRIX_BYTES];
        keyboard_matrix_bytes(keyboard_published_matrix, bytes);
        event_append(EVENT_KEYBOARD_MATRIX, bytes, sizeof bytes);
    }
}

// The change reaches CIA1 0-16383 cycles from now; a newer change moves the
// alarm, so both become visible together.
static void keyboard_schedule_latch(void)
{
    if (keyboard_alarm == nullptr)
        return;
    alarm_set(keyboard_alarm, maincpu_clock + (random_next() & 0x3fff));
}

void keyboard_set_matrix_key_now(int row, int column, int pressed)
{
    if (!keyboard_position_valid(row, column))
        return;
    // This path skips the random delay. Since the whole working matrix is published, a host change
    // still waiting for the alarm becomes visible here as well; the alarm stays set and later
    // publishes the matrix again.
    keyboard_matrix_set(row, column, pressed != 0);
    keyboard_publish_now();
}

void keyboard_matrix_clear(void)
{
    // Working and published copies are cleared together. If just the published pair were emptied,
    // the next latch would bring the old keys back.
    memset(keyboard_key_matrix, 0, sizeof keyboard_key_matrix);
    memset(keyboard_column_matrix, 0, sizeof keyboard_column_matrix);
    memset(keyboard_published_matrix, 0, sizeof keyboard_published_matrix);
    memset(keyboard_published_columns, 0, sizeof keyboard_published_columns);
}

void keyboard_set_machine_callback(keyboard_machine_hook hook)
{
    keyboard_hook = hook;
}

void keyboard_replay_matrix_event(int32_t lateness, const void *data)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    // The column words are built up by OR below, so keys from the previous state would remain
    // without this. The row words are assigned whole and need no clearing.
    memset(keyboard_column_matrix, 0, sizeof keyboard_column_matrix);
    for (int r = 0; r < KEYBOARD_MATRIX_ROWS; r++) {
        const uint8_t *b = bytes + 4 * r;
        // The bytes 04 00 00 00 give the value 4, a key in column 2. The top byte is widened to
        // unsigned first, because a shift by 24 as an int could reach the sign bit.
        keyboard_key_matrix[r] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        for (int c = 0; c < KEYBOARD_MATRIX_COLUMNS; c++)
            if (keyboard_key_matrix[r] & (1u << c))
                keyboard_column_matrix[c] |= 1u << r;
    }
    keyboard_publish_now();
}

void keyboard_replay_restore_event(int32_t lateness, const void *data)
{
    const uint8_t *b = static_cast<const uint8_t *>(data);
    uint32_t state = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    machine_set_restore_key(static_cast<int>(state));
}

// --- Host keys ---------------------------------------------------------

static void keyboard_restore_key_changed(uint32_t pressed)
{
    // RESTORE is not part of the matrix, so it acts at once without the latch alarm and is
    // recorded as an event of its own.
    machine_set_restore_key(static_cast<int>(pressed));
    if (event_record_active()) {
        uint8_t bytes[4];
        store_le32(bytes, pressed);
        event_append(EVENT_KEYBOARD_RESTORE, bytes, sizeof bytes);
    }
}

static bool keymap_entry_is_shifted(const keymap_entry &e)
{
    return (e.flags & KEYMAP_WITH_HOST_SHIFT) != 0;
}

// The host key's entry without a held shift, or the one it has with one.
static const keymap_entry *keymap_find(int32_t key, bool shifted = false)
{
    // The shift state must match exactly; falling back from a shifted to a plain entry is left to
    // keymap_find_for_press. The returned pointer refers into the vector and is good until the
    // table changes.
    for (const keymap_entry &e : keymap_table)
        if (e.key == key && e.row >= 0 && keymap_entry_is_shifted(e) == shifted)
            return &e;
    return nullptr;
}

// Host keys that went down as their shifted entry: their release lifts that
// entry, also when the shift came up first.
static std::vector<int32_t> keyboard_keys_down_shifted;

static const keymap_entry *keymap_find_for_press(int32_t key)
{
    // The flags come from keys mapped as left or right shift; the virtual shift does not count. A
    // key without a shifted entry falls through to its plain one.
    if (keyboard_left_shift_held || keyboard_right_shift_held) {
        const keymap_entry *e = keymap_find(key, true);
        if (e != nullptr) {
            keyboard_keys_down_shifted.push_back(key);
            return e;
        }
    }
    return keymap_find(key);
}

static const keymap_entry *keymap_find_for_release(int32_t key)
{
    // Example: shift goes down, a key goes down through its shifted entry, shift comes up, then
    // the key. Looking at the shift flags now would find the plain entry and leave the other C64
    // key pressed.
    for (size_t i = 0; i < keyboard_keys_down_shifted.size(); i++) {
        if (keyboard_keys_down_shifted[i] == key) {
            keyboard_keys_down_shifted.erase(keyboard_keys_down_shifted.begin()
                                             + static_cast<std::ptrdiff_t>(i));
            return keymap_find(key, true);
        }
    }
    return keymap_find(key);
}

static bool keyboard_is_restore_key(int32_t key)
{
    return key == keyboard_restore_key[0] || key == keyboard_restore_key[1];
}

static bool keyboard_offer_to_keysets(int32_t key, int (*offer)(int32_t, int))
{
    // Keyset 1 is asked first, and if it takes the key, keyset 2 is not asked. A keyset that
    // drives no port answers 0, so its keys remain usable through the matrix table.
    return offer(key, 1) != 0 || offer(key, 2) != 0;
}

// The C64 shift keys as the held flags and the virtual shift ask for them.
static bool keyboard_left_shift_wanted(void)
{
    // A C64 shift key can be wanted for two reasons at once, its own host key and the virtual
    // shift. It may come up when neither is left.
    return keyboard_left_shift_held
           || (keyboard_vshift_held && keyboard_vshift == KEYBOARD_VSHIFT_LEFT);
}

static bool keyboard_right_shift_wanted(void)
{
    return keyboard_right_shift_held
           || (keyboard_vshift_held && keyboard_vshift == KEYBOARD_VSHIFT_RIGHT);
}

// The tests run in order of precedence: RESTORE, the two keys without a C64 counterpart, the
// joystick keysets, and last the matrix table. A key claimed by an earlier stage does not reach
// the later ones.
void keyboard_host_key_down(int32_t key)
{
    if (keyboard_playback_running())
        return;
    if (keyboard_is_restore_key(key)) {
        keyboard_restore_key_changed(1);
        return;
    }
    // The C64 has neither key.
    if (key == keyboard_key_4080 || key == keyboard_key_caps)
        return;
    if (keyboard_offer_to_keysets(key, joystick_keyset_down))
        return;
    const keymap_entry *e = keymap_find_for_press(key);
    if (e == nullptr)
        return;
    keyboard_last_key = {e->row, e->column};
    // The host-shift flag selects the entry and says nothing about the C64 shift. Without removing
    // it, an entry with flags 32 would not compare equal to unshifted, and the held shift would
    // stay pressed.
    uint32_t flags = e->flags & ~KEYMAP_WITH_HOST_SHIFT;
    if (flags == KEYMAP_UNSHIFTED || (flags & KEYMAP_DESHIFT)) {
        // An unshifted C64 key: both shifts come up while it is down, even
        // when the user holds a host shift key for it.
        keyboard_matrix_set(keyboard_left_shift.row, keyboard_left_shift.column, false);
        keyboard_matrix_set(keyboard_right_shift.row, keyboard_right_shift.column, false);
    } else {
        // With "!VSHIFT RSHIFT", a key with flag 1 also closes the right shift switch. A key with
        // flag 8 sets none of the three held flags and so goes down with whatever shifts are
        // already wanted.
        if (e->flags & KEYMAP_SHIFTED)
            keyboard_vshift_held = true;
        if (e->flags & KEYMAP_LEFT_SHIFT)
            keyboard_left_shift_held = true;
        if (e->flags & KEYMAP_RIGHT_SHIFT)
            keyboard_right_shift_held = true;
        if (keyboard_left_shift_wanted())
            keyboard_matrix_set(keyboard_left_shift.row, keyboard_left_shift.column, true);
        if (keyboard_right_shift_wanted())
            keyboard_matrix_set(keyboard_right_shift.row, keyboard_right_shift.column, true);
    }
    // Shift and key changes are made before the one latch is scheduled, so the machine sees them
    // together and not a key with the wrong shift.
    keyboard_matrix_set(keyboard_last_key.row, keyboard_last_key.column, true);
    keyboard_schedule_latch();
}

void keyboard_host_key_up(int32_t key)
{
    if (keyboard_playback_running())
        return;
    if (keyboard_is_restore_key(key)) {
        keyboard_restore_key_changed(0);
        return;
    }
    if (keyboard_offer_to_keysets(key, joystick_keyset_up))
        return;
    const keymap_entry *e = keymap_find_for_release(key);
    if (e == nullptr)
        return;
    keyboard_last_key = {e->row, e->column};
    // The flags must be updated before the shift switches are worked out below, or the released
    // key would still count as holding its shift.
    if (e->flags & KEYMAP_SHIFTED)
        keyboard_vshift_held = false;
    if (e->flags & KEYMAP_LEFT_SHIFT)
        keyboard_left_shift_held = false;
    if (e->flags & KEYMAP_RIGHT_SHIFT)
        keyboard_right_shift_held = false;
    // Both switches are recomputed on each matrix key release, not just for shift keys. If the
    // user holds shift while an unshifted C64 key is pressed and let go, this puts the hidden
    // shift back.
    keyboard_matrix_set(keyboard_right_shift.row, keyboard_right_shift.column,
                        keyboard_right_shift_wanted());
    keyboard_matrix_set(keyboard_left_shift.row, keyboard_left_shift.column,
                        keyboard_left_shift_wanted());
    keyboard_matrix_set(keyboard_last_key.row, keyboard_last_key.column, false);
    keyboard_schedule_latch();
}

// --- Keymap table ------------------------------------------------------

static void keymap_forget_special_keys(void)
{
    keyboard_restore_key[0] = keyboard_restore_key[1] = -1;
    keyboard_key_4080 = keyboard_key_caps = -1;
}

static void keymap_new_table(void)
{
    // The list of keys that went down shifted refers to entries of the old table, so it goes too.
    // Special keys and keysets survive here; a !CLEAR line in the file is what resets them.
    keymap_table.clear();
    keyboard_keys_down_shifted.clear();
    keymap_table.shrink_to_fit();
    keymap_table.reserve(KEYMAP_INITIAL_ROOM);
}

// One entry per host key and shift state.
static void keymap_set_entry(int32_t key, int row, int column, uint32_t flags)
{
    // A later line replaces an earlier one, which lets a file override what it included. "65 1 2
    // 0" followed by "65 3 4 0" leaves one entry, while "65 3 4 32" adds a second for the shifted
    // state.
    for (keymap_entry &e : keymap_table) {
        if (e.key == key && keymap_entry_is_shifted(e) == ((flags & KEYMAP_WITH_HOST_SHIFT) != 0)) {
            e = {key, row, column, flags};
            return;
        }
    }
    keymap_table.push_back({key, row, column, flags});
}

// The last entry moves into the gap; a key's shifted entry goes too.
static void keymap_remove_entry(int32_t key)
{
    for (size_t i = 0; i < keymap_table.size();) {
        if (keymap_table[i].key == key) {
            // The index does not advance after a removal, because the entry moved into the gap has
            // not been checked yet. The order of the table is not kept.
            keymap_table[i] = keymap_table.back();
            keymap_table.pop_back();
        } else {
            i++;
        }
    }
}

void keyboard_free_keymap(void)
{
    keymap_table.clear();
    keymap_table.shrink_to_fit();
    // Shut down: the keymap settings of a next start (its factory values
    // come before its file names) wait for its set-up to load a keymap.
    keyboard_is_set_up = false;
}

// --- Keymap files ------------------------------------------------------

static int keymap_read_file(FILE *file, const char *full_name);

static int keymap_number(const char *text)
{
    // Text that does not start with a number reads as 0, as strtol returns it.
    return static_cast<int>(strtol(text, nullptr, 10));
}

static void keymap_report_bad_position(int row, int column, const char *what)
{
    log_write_error(keyboard_log, "Bad row/column value (%d/%d) for keysym `%s'.", row, column,
                    what);
}

static void keymap_keyword_clear(void)
{
    // The left and right shift positions are not touched; they hold until a !LSHIFT or !RSHIFT
    // line replaces them.
    keymap_table.clear();
    keymap_forget_special_keys();
    keyboard_vshift = KEYBOARD_VSHIFT_NONE;
    joystick_keyset_forget_keys();
    joystick_keyset_clear_state();
}

// "!LSHIFT row col" and "!RSHIFT row col". A negative row or column leaves
// that shift key alone; a position off the matrix is refused.
static void keymap_keyword_shift(char **cursor, const char *word, matrix_position *shift)
{
    // The cursor continues the split that keymap_parse_keyword began, so these are the words after
    // the keyword. Commas separate as well as blanks, and if either number is missing the old
    // position stays.
    char *row_text = strtok_r(nullptr, " \t,", cursor);
    char *column_text = strtok_r(nullptr, " \t,", cursor);
    if (row_text == nullptr || column_text == nullptr)
        return;
    int row = keymap_number(row_text), column = keymap_number(column_text);
    // Negative numbers pass this test on purpose: they are stored, and keyboard_matrix_set then
    // ignores the position.
    if (row >= KEYBOARD_C64_ROWS || column >= KEYBOARD_C64_COLUMNS) {
        keymap_report_bad_position(row, column, word);
        return;
    }
    *shift = {row, column};
}

static void keymap_keyword_include(const char *name)
{
    if (keymap_include_stack.size() >= KEYMAP_INCLUDE_DEPTH) {
        log_write_error(keyboard_log, "Keymap `%s' nested too deeply; !INCLUDE ignored.", name);
        return;
    }
    char *full_name = nullptr;
    FILE *file = system_file_open(name, &full_name, "r");
    if (file == nullptr)
        return;
    // Names are compared as opened, against files still being read. This stops a loop such as A
    // including B including A, while a file that has been finished may be included again.
    for (const std::string &open : keymap_include_stack) {
        if (open == full_name) {
            log_write_error(keyboard_log, "Keymap `%s' is already being read; !INCLUDE ignored.",
                            full_name);
            fclose(file);
            heap_free(full_name);
            return;
        }
    }
    // keymap_read_file closes the file itself, so just the name is left to free.
    keymap_read_file(file, full_name);
    heap_free(full_name);
}

static void keymap_parse_keyword(char *line)
{
    char *cursor = nullptr;
    // The text starts after the exclamation mark. A word that matches none of the keywords below
    // is skipped without a message.
    char *word = strtok_r(line + 1, " \t:", &cursor);
    if (word == nullptr)
        return;
    if (strcmp(word, "CLEAR") == 0) {
        keymap_keyword_clear();
    } else if (strcmp(word, "INCLUDE") == 0) {
        char *name = strtok_r(nullptr, " \t", &cursor);
        if (name != nullptr)
            keymap_keyword_include(name);
    } else if (strcmp(word, "LSHIFT") == 0) {
        keymap_keyword_shift(&cursor, word, &keyboard_left_shift);
    } else if (strcmp(word, "RSHIFT") == 0) {
        keymap_keyword_shift(&cursor, word, &keyboard_right_shift);
    } else if (strcmp(word, "VSHIFT") == 0) {
        // A missing or unknown shift name turns the virtual shift off; keys with flag 1 then press
        // no shift of their own.
        char *which = strtok_r(nullptr, " \t", &cursor);
        if (which != nullptr && strcmp(which, "RSHIFT") == 0)
            keyboard_vshift = KEYBOARD_VSHIFT_RIGHT;
        else if (which != nullptr && strcmp(which, "LSHIFT") == 0)
            keyboard_vshift = KEYBOARD_VSHIFT_LEFT;
        else
            keyboard_vshift = KEYBOARD_VSHIFT_NONE;
    } else if (strcmp(word, "UNDEF") == 0) {
        // This removes matrix entries. Keys assigned to RESTORE, a keyset or the row -4 functions
        // keep their assignment.
        char *key_text = strtok_r(nullptr, " \t", &cursor);
        if (key_text != nullptr)
            keymap_remove_entry(keyboard_host_key_number_from_text(key_text));
    }
}

// Negative rows name the keys that are not on the matrix.
static void keymap_set_special_key(int32_t key, int row, int column, const char *key_text)
{
    // The negated row is the keyset number: the line "54 -2 6" makes host key 54 the right
    // direction of keyset 2.
    if ((row == -1 || row == -2) && column >= 0 && column < JOYSTICK_KEYSET_DIRECTIONS)
        joystick_keyset_assign(-row, column, key);
    else if (row == -3 && (column == 0 || column == 1))
        keyboard_restore_key[column] = key;
    else if (row == -4 && column == 0)
        keyboard_key_4080 = key;
    else if (row == -4 && column == 1)
        keyboard_key_caps = key;
    else
        keymap_report_bad_position(row, column, key_text);
}

static void keymap_parse_entry(char *line)
{
    char *cursor = nullptr;
    char *key_text = strtok_r(line, " \t:", &cursor);
    char *row_text = strtok_r(nullptr, " \t,", &cursor);
    char *column_text = strtok_r(nullptr, " \t,", &cursor);
    char *flags_text = strtok_r(nullptr, " \t", &cursor);
    if (key_text == nullptr || row_text == nullptr || column_text == nullptr)
        return;
    int32_t key = keyboard_host_key_number_from_text(key_text);
    if (key < 0) {
        log_write_error(keyboard_log, "Could not find key `%s'!", key_text);
        return;
    }
    int row = keymap_number(row_text), column = keymap_number(column_text);
    // Negative rows are handled before the flags are required, since such lines have three fields.
    // A matrix line without its fourth field is dropped silently.
    if (row < 0) {
        keymap_set_special_key(key, row, column, key_text);
        return;
    }
    if (flags_text == nullptr)
        return;
    // Only rows and columns 0-7 exist; anything else would press a key
    // outside the matrix.
    if (row >= KEYBOARD_C64_ROWS || column < 0 || column >= KEYBOARD_C64_COLUMNS) {
        keymap_report_bad_position(row, column, key_text);
        return;
    }
    keymap_set_entry(key, row, column, static_cast<uint32_t>(keymap_number(flags_text)));
}

// Reads every line of an open keymap file and closes it.
static int keymap_read_file(FILE *file, const char *full_name)
{
    log_write_info(keyboard_log, "Loading keymap `%s'.", full_name);
    // The name is on the stack while its lines are read, so a nested !INCLUDE can detect it. Push
    // and pop must stay paired, because the stack size is also the nesting depth.
    keymap_include_stack.emplace_back(full_name);
    char line[KEYMAP_LINE_LENGTH + 1];
    while (fgets(line, sizeof line, file) != nullptr) {
        size_t n = strlen(line);
        if (n > 0 && line[n - 1] == '\n')
            line[--n] = '\0';
        // Files written on DOS-style hosts end their lines with CR LF.
        if (n > 0 && line[n - 1] == '\r')
            line[--n] = '\0';
        if (n == 0 || line[0] == '#')
            continue;
        if (line[0] == '!')
            keymap_parse_keyword(line);
        else
            keymap_parse_entry(line);
    }
    keymap_include_stack.pop_back();
    fclose(file);
    return 0;
}

int keyboard_load_keymap(const char *name)
{
    if (name == nullptr)
        return -1;
    char *full_name = nullptr;
    FILE *file = system_file_open(name, &full_name, "r");
    if (file == nullptr)
        return -1;
    // The file is read on top of the current table, which is not emptied first;
    // keyboard_set_keymap_index is the call that starts a new one.
    int result = keymap_read_file(file, full_name);
    heap_free(full_name);
    return result;
}

// --- Writer ------------------------------------------------------------

static const char keymap_file_header[] =
    "# QARN keyboard mapping file\n"
    "#\n"
    "# A line starting with # is a comment; an empty line is skipped.\n"
    "# A line starting with ! is a keyword:\n"
    "#\n"
    "# !CLEAR               clear the whole table\n"
    "# !INCLUDE filename    read the file filename as well\n"
    "# !LSHIFT row col      left shift key position\n"
    "# !RSHIFT row col      right shift key position\n"
    "# !VSHIFT shiftkey     shift key used for keys that need shift:\n"
    "#                      RSHIFT or LSHIFT\n"
    "# !UNDEF keysym        remove the mapping of keysym\n"
    "#\n"
    "# Any other line is a mapping:\n"
    "#\n"
    "# keysym row column shiftflag\n"
    "#\n"
    "# keysym is the host key number, row and column the C64 key.\n"
    "# shiftflag:\n"
    "#   0   the key is not shifted on the C64\n"
    "#   1   the key is shifted on the C64\n"
    "#   2   the key is the left shift key\n"
    "#   4   the key is the right shift key\n"
    "#   8   the key can be shifted or not with the shift keys\n"
    "#  16   the key is not shifted (as 0)\n"
    "#  32   added: the entry the key has while a shift key is held\n"
    "#\n"
    "# Negative rows:\n"
    "#  -1 and -2 with column 0-9: joystick keyset 1 or 2, direction as on\n"
    "#            the numeric keypad (0 fire, 5 centre)\n"
    "#  -3 with column 0 or 1: first or second RESTORE key\n"
    "#  -4 with column 0: 40/80 column key; with column 1: CAPS (ASCII/DIN) key\n"
    "#\n";

static void keymap_write_keyset(FILE *f, int keyset)
{
    if (joystick_keyset_key(keyset, 0) < 0)
        return;
    fprintf(f, "#\n# Joystick %d\n#\n", keyset);
    for (int d = 0; d < JOYSTICK_KEYSET_DIRECTIONS; d++) {
        int32_t key = joystick_keyset_key(keyset, d);
        // The minus sign is part of the format, so keyset 2, direction 6 is written as "-2 6", the
        // form keymap_set_special_key turns back into that keyset.
        if (key >= 0)
            fprintf(f, "%s -%d %d\n", keyboard_host_key_number_to_text(key), keyset, d);
    }
    fprintf(f, "\n");
}

int keymap_write(const char *name)
{
    if (name == nullptr)
        return -1;
    FILE *f = fopen(name, "w");
    if (f == nullptr)
        return -1;
    fputs(keymap_file_header, f);
    // Coming first, !CLEAR makes the saved file replace the mappings in force when it is read, not
    // merge with them.
    fprintf(f, "!CLEAR\n");
    fprintf(f, "!LSHIFT %d %d\n", keyboard_left_shift.row, keyboard_left_shift.column);
    fprintf(f, "!RSHIFT %d %d\n", keyboard_right_shift.row, keyboard_right_shift.column);
    // No line is needed for the case without a virtual shift, as !CLEAR has already set it to
    // none.
    if (keyboard_vshift != KEYBOARD_VSHIFT_NONE)
        fprintf(f, "!VSHIFT %s\n", keyboard_vshift == KEYBOARD_VSHIFT_RIGHT ? "RSHIFT" : "LSHIFT");
    fprintf(f, "\n");
    // The flags are written whole, host-shift bit included, so a key with two entries gets both
    // back on reading.
    for (const keymap_entry &e : keymap_table)
        fprintf(f, "%s %d %d %u\n", keyboard_host_key_number_to_text(e.key), e.row, e.column,
                e.flags);
    fprintf(f, "\n");
    keymap_write_keyset(f, 1);
    keymap_write_keyset(f, 2);
    if (keyboard_restore_key[0] >= 0) {
        fprintf(f, "#\n# Restore key mappings\n#\n");
        fprintf(f, "%s -3 0\n", keyboard_host_key_number_to_text(keyboard_restore_key[0]));
        if (keyboard_restore_key[1] >= 0)
            fprintf(f, "%s -3 1\n", keyboard_host_key_number_to_text(keyboard_restore_key[1]));
        fprintf(f, "\n");
    }
    if (keyboard_key_4080 >= 0)
        fprintf(f, "#\n# 40/80 column key mapping\n#\n%s -4 0\n\n",
                keyboard_host_key_number_to_text(keyboard_key_4080));
    if (keyboard_key_caps >= 0)
        fprintf(f, "#\n# CAPS (ASCII/DIN) key mapping\n#\n%s -4 1\n\n",
                keyboard_host_key_number_to_text(keyboard_key_caps));
    // Buffered output may not reach the disk until the close, so a full disk can show up here and
    // must count as a failed write.
    return fclose(f) == 0 ? 0 : -1;
}

// --- Settings and set-up -----------------------------------------------

int keyboard_set_keymap_index(int index, int param)
{
    if (index != 0 && index != 1)
        return -1;
    // Before set-up the index is just remembered, and keyboard_setup loads the file. Afterwards a
    // failed open returns before the index is changed, so table and index still belong together.
    if (keyboard_is_set_up) {
        const char *name = keyboard_keymap_file[index];
        char *full_name = nullptr;
        // The file is opened before the old table goes: a keymap that
        // cannot be read leaves the keyboard as it was.
        FILE *file = name != nullptr ? system_file_open(name, &full_name, "r") : nullptr;
        if (file == nullptr) {
            log_write_error(keyboard_log, "Cannot load keymap `%s'.",
                            name != nullptr ? name : "(null)");
            return -1;
        }
        keymap_new_table();
        keymap_read_file(file, full_name);
        heap_free(full_name);
    }
    keyboard_keymap_index = index;
    return 0;
}

int keyboard_set_keymap_file(const char *name, int which)
{
    if (which < 0 || which >= 2)
        return -1;
    if (string_assign(&keyboard_keymap_file[which], name) < 0)
        return 0;
    // A new name for the keymap in use is loaded at once. A name for the other slot is stored and
    // read when that index is chosen.
    if (which == keyboard_keymap_index)
        keyboard_set_keymap_index(keyboard_keymap_index, 0);
    return 0;
}

void keyboard_free_keymap_names(void)
{
    for (char *&name : keyboard_keymap_file) {
        heap_free(name);
        // The null pointers mark the slots as empty, so a later assignment does not work on freed
        // names.
        name = nullptr;
    }
}

void keyboard_setup(void)
{
    keyboard_log = log_register_name("Keyboard");
    keyboard_alarm = alarm_create(maincpu_alarms, "Keyboard", keyboard_latch_fired);
    joystick_keyset_forget_keys();
    // The flag must be set before the index is selected, or the call below would store the index
    // without loading the file. The log and the alarm are ready by then too.
    keyboard_is_set_up = true;
    keyboard_set_keymap_index(keyboard_keymap_index, 0);
}

int32_t keyboard_host_key_number_from_text(const char *text)
{
    // The value is checked at full width before narrowing. Where long has 64 bits, 4294967296
    // would otherwise wrap to host key 0; it gives -1 instead.
    long value = strtol(text, nullptr, 10);
    // A number no host key can have is no key (the keymap reports it).
    if (value > INT32_MAX || value < INT32_MIN)
        return -1;
    return static_cast<int32_t>(value);
}

const char *keyboard_host_key_number_to_text(int32_t number)
{
    // The next call overwrites this buffer, so the result must be used before another number is
    // converted. Each fprintf in the writer therefore converts a single key.
    static char text[20];
    snprintf(text, sizeof text, "%ld", static_cast<long>(number));
    return text;
}
