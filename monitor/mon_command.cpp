// mon_command.cpp - the command table, the command word lookup and help.

#include "monitor/mon_command.h"

#include <strings.h>

#include <cstring>

#include "monitor/mon.h"
#include "mon_parse.hpp"

namespace {

// Recognises command words and prints their help, all from this one table. mon_command_find turns
// a word into a row index, and callers hand that index to mon_command_token and
// mon_command_arg_kind to learn what to do with it. mon_cmd_help searches the rows itself and
// accepts only whole names and abbreviations. The row with token -1 ends every scan, so it must
// stay last and no other row may use that token. Row order matters to the lookup, because a later
// abbreviation match replaces an earlier one.
const mon_command_entry mon_command_table[] = {
    {"~", "~", CONVERT_OP, 0, "<number>", "Display the specified number in decimal, hex, octal and binary."},
    {">", ">", CMD_ENTER_DATA, 0, "[<address>] <data_list>", "Write the specified data at `address'."},
    {"@", "@", CMD_DISK, 3, "<disk command>", "Perform a disk command on the currently attached disk image on drive 8.\nThe specified disk command is sent to the drive's channel #15."},
    {"]", "]", CMD_ENTER_BIN_DATA, 0, nullptr, nullptr},
    {"a", "a", CMD_ASSEMBLE, 0, "<address> [ <instruction> [: <instruction>]* ]", "Assemble instructions to the specified address.  If only one\ninstruction is specified, enter assembly mode (enter an empty line to\nexit assembly mode)."},
    {"add_label", "al", CMD_ADD_LABEL, 0, "<address> <label>", "Map a given address to a label.  This label can be used when entering\nassembly code and is shown during disassembly."},
    {"bank", "", CMD_BANK, 4, "[<memspace>] [bankname]", "If bankname is not given, print the possible banks for the memspace.\nIf bankname is given set the current bank in the memspace to the given\nbank."},
    {"bload", "bl", CMD_BLOAD, 1, "\"<filename>\" <device> <address>", "Load the specified file into memory at the specified address.\nIf device is 0, the file is read from the file system."},
    {"br", "", CMD_BLOCK_READ, 0, "<track> <sector> [<address>]", "Read the block at the specified track and sector.  If an address is\nspecified, the data is loaded into memory.  If no address is given, the\ndata is displayed using the default datatype."},
    {"break", "", CMD_BREAK, 0, "[<address> [if <cond_expr>] ]", "If no address is given, the currently valid watchpoints are printed.\nIf an address is given, a breakpoint is set for that address and the\nbreakpoint number is printed.  A conditional expression can also be\nspecified for the breakpoint.  For more information on conditions, see\nthe CONDITION command."},
    {"brmon", "", CMD_BRMON, 0, nullptr, nullptr},
    {"bsave", "bs", CMD_BSAVE, 1, "\"<filename>\" <device> <address1> <address2>", "Save the memory from address1 to address2 to the specified file.\nIf device is 0, the file is written to the file system."},
    {"bw", "", CMD_BLOCK_WRITE, 0, "<track> <sector> <address>", "Write a block of data at `address' on the specified track and sector\nof disk in drive 8."},
    {"cd", "", CMD_CHDIR, 3, "<directory>", "Change the working directory."},
    {"command", "", CMD_COMMAND, 0, "<checknum> \"<command>\"", "Specify `command' as the command to execute when checkpoint `checknum'\nis hit.  Note that the `x' command is not yet supported as a\ncommand argument."},
    {"compare", "c", CMD_COMPARE, 0, "<address_range> <address>", "Compare memory from the source specified by the address range to the\ndestination specified by the address.  The regions may overlap.  Any\nvalues that miscompare are displayed using the default displaytype.\n"},
    {"condition", "cond", CMD_CONDITION, 0, "<checknum> if <cond_expr>", "Each time the specified checkpoint is examined, the condition is\nevaluated.  If it evalutes to true, the checkpoint is activated.\nOtherwise, it is ignores.  If registers are specified in the expression,\nthe values used are those at the time the checkpoint is examined, not\nwhen the condition is set.\n"},
    {"cpu", "", CMD_CPU, 5, "<type>", "Specify the type of CPU currently used (6502/z80)."},
    {"d", "d", CMD_DISASSEMBLE, 0, "[<address> [<address>]]", "Disassemble instructions.  If two addresses are specified, they are\nused as a start and end address.  If only one is specified, it is\ntreated as the start address and a default number of instructions are\ndisassembled.  If no addresses are specified, a default number of\ninstructions are disassembled from the dot address."},
    {"delete", "del", CMD_DELETE, 0, "<checknum>", "Delete checkpoint `checknum'."},
    {"delete_label", "dl", CMD_DEL_LABEL, 0, nullptr, nullptr},
    {"device", "dev", CMD_DEVICE, 0, "[c:|8:|9:]", "Set the default memory device to either the computer `c:' or the\nspecified disk drive (`8:', `9:')."},
    {"disable", "", CMD_CHECKPT_OFF, 0, "<checknum>", "Disable checkpoint `checknum'."},
    {"down", "", CMD_DOWN, 0, nullptr, nullptr},
    {"dump", "", CMD_DUMP, 1, nullptr, nullptr},
    {"enable", "", CMD_CHECKPT_ON, 0, "<checknum>", "Enable checkpoint `checknum'."},
    {"exit", "x", CMD_EXIT, 0, nullptr, "Leave the monitor and return to execution."},
    {"fill", "f", CMD_FILL, 0, "<address_range> <data_list>", "Fill memory in the specified address range with the data in\n<data_list>.  If the size of the address range is greater than the size\nof the data_list, the data_list is repeated."},
    {"goto", "g", CMD_GOTO, 0, "<address>", "Change the PC to ADDRESS and continue execution"},
    {"help", "?", CMD_HELP, 3, nullptr, nullptr},
    {"hunt", "h", CMD_HUNT, 0, "<address_range> <data_list>", "Hunt memory in the specified address range for the data in\n<data_list>.  If the data is found, the starting address of the match\nis displayed.  The entire range is searched for all possible matches."},
    {"i", "i", CMD_TEXT_DISPLAY, 0, "<address_opt_range>", "Display memory contents as PETSCII text."},
    {"ignore", "", CMD_IGNORE, 0, "<checknum> [<count>]", "Ignore a checkpoint a given number of crossings.  If no count is given,\nthe default value is 1.\n"},
    {"io", "", CMD_IO, 0, nullptr, nullptr},
    {"keybuf", "", CMD_KEYBUF, 3, "\"<string>\"", "Put the specified string into the keyboard buffer.\n"},
    {"load", "l", CMD_LOAD, 1, "\"<filename>\" <device> <address>", "Load the specified file into memory at the specified address. Set BASIC\npointers appropriately (not all emulators). Use (otherwise ignored)\ntwo-byte load address from file if no address specified.\nIf device is 0, the file is read from the file system."},
    {"load_labels", "ll", CMD_LOAD_LABELS, 1, "[<memspace>] \"<filename>\"", "Load a file containing a mapping of labels to addresses.  If no memory\nspace is specified, the default readspace is used."},
    {"m", "m", CMD_MEM_DISPLAY, 0, "[<data_type>] [<address_opt_range>]", "Display the contents of memory.  If no datatype is given, the default\nis used.  If only one address is specified, the length of data\ndisplayed is based on the datatype.  If no addresses are given, the\n'dot' address is used."},
    {"mc", "", CMD_CHAR_DISPLAY, 0, "[<data_type>] [<address_opt_range>]", "Display the contents of memory as character data.  If only one address\nis specified, only one character is displayed.  If no addresses are\ngiven, the ``dot'' address is used."},
    {"move", "t", CMD_MOVE, 0, "<address_range> <address>", "Move memory from the source specified by the address range to\nthe destination specified by the address.  The regions may overlap."},
    {"ms", "", CMD_SPRITE_DISPLAY, 0, "[<data_type>] [<address_opt_range>]", "Display the contents of memory as sprite data.  If only one address is\nspecified, only one sprite is displayed.  If no addresses are given,\nthe ``dot'' address is used."},
    {"next", "n", CMD_NEXT, 0, nullptr, "Advance to the next instruction.  Subroutines are treated as\na single instruction."},
    {"playback", "pb", CMD_PLAYBACK, 1, "\"<filename>\"", "Monitor commands from the specified file are read and executed.  This\ncommand stops at the end of file or when a STOP command is read."},
    {"print", "p", CMD_PRINT, 0, "<expression>", "Evaluate the specified expression and output the result."},
    {"quit", "", CMD_QUIT, 0, nullptr, "Exit the emulator immediately."},
    {"radix", "rad", CMD_RADIX, 0, "[H|D|O|B]", "Set the default radix to hex, decimal, octal, or binary.  With no\nargument, the current radix is printed."},
    {"record", "rec", CMD_RECORD, 1, "\"<filename>\"", "After this command, all commands entered are written to the specified\nfile until the STOP command is entered."},
    {"registers", "r", CMD_REGISTERS, 2, "[<reg_name> = <number> [, <reg_name> = <number>]*]", "Assign respective registers.  With no parameters, display register\nvalues."},
    {"return", "ret", CMD_RETURN, 0, nullptr, "Continues execution and returns to the monitor just before the next\nRTS or RTI is executed."},
    {"save", "s", CMD_SAVE, 1, "\"<filename>\" <device> <address1> <address2>", "Save the memory from address1 to address2 to the specified file.\nWrite two-byte load address.\nIf device is 0, the file is written to the file system."},
    {"save_labels", "sl", CMD_SAVE_LABELS, 1, "[<memspace>] \"<filename>\"", "Save labels to a file.  If no memory space is specified, all of the\nlabels are saved."},
    {"screen", "sc", CMD_SCREEN, 0, nullptr, "Displays the contents of the screen."},
    {"show_labels", "shl", CMD_SHOW_LABELS, 0, "[<memspace>]", "Display current label mappings.  If no memory space is specified, show\nall labels."},
    {"sidefx", "sfx", CMD_SIDEFX, 0, "[on|off|toggle]", "Control how monitor generated reads affect memory locations that have\nread side-effects.  If the argument is 'on' then reads may cause\nside-effects.  If the argument is 'off' then reads don't cause\nside-effects.  If the argument is 'toggle' then the current mode is\nswitched.  No argument displays the current state."},
    {"step", "z", CMD_STEP, 0, "[<count>]", "Single-step through instructions.  COUNT allows stepping\nmore than a single instruction at a time."},
    {"stop", "", CMD_STOP, 0, nullptr, "Stop recording commands.  See `record'."},
    {"system", "sys", CMD_SYSTEM, 3, nullptr, nullptr},
    {"trace", "tr", CMD_TRACE, 0, "[address [address]]", "Set a tracepoint.  If a single address is specified, set a tracepoint\nfor that address.  If two addresses are specified, set a tracepoint\nfor the memory locations between the two addresses."},
    {"until", "un", CMD_UNTIL, 0, "[<address>]", "If no address is given, the currently valid breakpoints are printed.\nIf an address is given, a temporary breakpoint is set for that address\nand the breakpoint number is printed.  Control is returned to the\nemulator by this command.  The breakpoint is deleted once it is hit.\n"},
    {"undump", "", CMD_UNDUMP, 1, nullptr, nullptr},
    {"up", "", CMD_UP, 0, nullptr, nullptr},
    {"verify", "v", CMD_VERIFY, 1, nullptr, nullptr},
    {"watch", "w", CMD_WATCH, 0, "[loadstore] [address [address]]", "Set a watchpoint.  If a single address is specified, set a watchpoint\nfor that address.  If two addresses are specified, set a watchpoint\nfor the memory locations between the two addresses.\n`loadstore' is either `load' or `store' to specify on which operation\nthe monitor breaks. If not specified, the monitor breaks on both\noperations."},
    {"", "", -1, 0, nullptr, nullptr},
};

// Width in characters of the left column of the command list; a longer item gets no padding and
// ends its line.
constexpr int HELP_COLUMN = 40;

// Ignores case. A word shorter than the prefix fails, because the comparison meets its terminating
// null, while an empty prefix matches every word, so callers have to rule that out themselves.
bool mon_word_starts_with(const char *word, const char *prefix)
{
    return strncasecmp(word, prefix, strlen(prefix)) == 0;
}

} // namespace

// Returns the row for a word, or -1 when nothing fits. prefix_length tells the caller how much of
// the word was the command: 0 means the whole word matched, and a positive length means the
// characters after it still have to be read as an argument. It is also 0 on failure, so the return
// value must be tested first.
int mon_command_find(const char *word, int *prefix_length)
{
    // Holds the best abbreviation match so far; it is used only if no row matches the whole word.
    int found = -1, found_length = 0;
    for (int row = 0; mon_command_table[row].token != -1; row++) {
        const mon_command_entry &e = mon_command_table[row];
        // A whole-word match ends the search even if an abbreviation matched earlier. The word
        // "screen" first matches the "s" of save, but the scan goes on to its own row and returns
        // that with length 0.
        if (strcasecmp(word, e.name) == 0 || strcasecmp(word, e.abbreviation) == 0) {
            *prefix_length = 0;
            return row;
        }
        // Handles an argument typed directly after the abbreviation: "m1000" gives the row of m
        // with length 1, leaving "1000". Rows without an abbreviation are skipped, since the empty
        // string would match every word; such commands are found by their full name only.
        if (e.abbreviation[0] != '\0' && mon_word_starts_with(word, e.abbreviation)) {
            // The scan continues, because a whole-word match or another abbreviation may follow.
            // For "sc0" the "s" of save is noted first and then replaced by the "sc" of screen,
            // giving length 2. When adding a row, check which abbreviations above and below it
            // begin with the same letters.
            found = row;
            found_length = static_cast<int>(strlen(e.abbreviation));
        }
    }
    *prefix_length = found >= 0 ? found_length : 0;
    return found;
}

// The row must come from a successful mon_command_find. Nothing is checked here, and the -1 of a
// failed search would read in front of the table.
int mon_command_token(int row)
{
    return mon_command_table[row].token;
}

// Takes the same row index as mon_command_token, under the same condition.
int mon_command_arg_kind(int row)
{
    return mon_command_table[row].arg_kind;
}

// Prints the commands in table order, two to a line where they fit. Rows without help text are
// listed too, so a name shown here may still answer that no help is available.
static void mon_help_list(void)
{
    mon_printf("\nAvailable commands are:\n\n");
    // Set while a left-hand item has been printed and its line is still open.
    int padded = 0;
    // Tested before each row, so a long list can be stopped between two items.
    for (int row = 0; mon_command_table[row].token != -1 && !mon_break_flag; row++) {
        const mon_command_entry &e = mon_command_table[row];
        if (e.name[0] == '\0')
            continue;
        // Both branches return a string from the heap, so one heap_free at the end of the loop
        // serves either. A row with an abbreviation becomes "bload (bl)", one without becomes
        // plain "bank".
        char *item = e.abbreviation[0] != '\0' ? string_format("%s (%s)", e.name, e.abbreviation)
                                               : string_dup(e.name);
        int length = static_cast<int>(strlen(item));
        // An item ends the line if it is the second one on it or too long for the left column. A
        // long item that follows a padded one still goes on the same line.
        if (length > HELP_COLUMN || padded) {
            mon_printf("%s\n", item);
            padded = 0;
        } else {
            // Fills up to the column with blanks: "bload (bl)" has 10 characters and gets 30. The
            // test above keeps the width from going below 0; an item of exactly 40 characters gets
            // no blank at all.
            mon_printf("%s%*s", item, HELP_COLUMN - length, "");
            padded = 1;
        }
        heap_free(item);
    }
    // The first line break also closes a line left open by an odd item.
    mon_printf("\n\n");
}

// Shows the list when word is null, otherwise the help of a single command.
void mon_cmd_help(const char *word)
{
    if (word == nullptr) {
        mon_help_list();
        return;
    }
    // A separate search instead of mon_command_find, because help wants an exact word: "m1000" is
    // unknown here, although the lookup accepts it as m with an argument.
    for (int row = 0; mon_command_table[row].token != -1; row++) {
        const mon_command_entry &e = mon_command_table[row];
        if (strcasecmp(word, e.name) != 0 && strcasecmp(word, e.abbreviation) != 0)
            continue;
        // A command that exists without help text, such as brmon, gets its own message, so the
        // user can tell it from a mistyped one.
        if (e.help == nullptr) {
            mon_printf("No help available for `%s'\n", word);
            return;
        }
        // Shows the full name even when the abbreviation was asked for, so help for "x" prints the
        // syntax of exit. Commands without arguments have a null syntax, which must become an
        // empty string before it reaches the %s.
        mon_printf("\nSyntax: %s %s\n", e.name, e.syntax != nullptr ? e.syntax : "");
        if (e.abbreviation[0] != '\0')
            mon_printf("Abbreviation: %s\n", e.abbreviation);
        // The help text brings its own line breaks, so it is printed as it stands, without
        // wrapping.
        mon_printf("\n%s\n\n", e.help);
        return;
    }
    // Reached only when the scan has run to the end row, since each match above returns.
    mon_printf("Command `%s' unknown.\n", word);
}
