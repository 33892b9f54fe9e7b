// The monitor's command language on the main processor: a scripted session
// played back from a command file and compared line by line, the
// disassembly of every opcode, the assembler's choices, every error
// alternative of the grammar with its caret, checkpoints stopping the
// running processor at the right instruction, labels saved and reloaded,
// memory loaded from and saved to host files, and bad input.

#include "monitor/mon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64io.h"
#include "machine/c64mem.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/diskimage.h"
#include "media/serial.h"
#include "media/vdrive.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_command.h"
#include "monitor/mon_dasm_view.h"
#include "monitor/mon_label.h"
#include "monitor/mon_language.h"
#include "mon_fixture.h"
#include "support/d64_image.h"
#include "support/temp_dir.h"

namespace {

std::deque<std::string> script;
std::string output;

int frame_write(const char *text)
{
    output += text;
    return static_cast<int>(strlen(text));
}

// When the script is used up the run ends.
char *frame_read_line(const char *prompt)
{
    if (script.empty()) {
        maincpu_request_stop();
        return string_dup("x");
    }
    std::string line = script.front();
    script.pop_front();
    return string_dup(line.c_str());
}

const mon_frame_ops test_frame = {nullptr, nullptr, frame_write, frame_read_line,
                                  nullptr, nullptr, nullptr,     nullptr};

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void write_file(const std::string &name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MonitorLanguage : public ::testing::Test {
protected:
    mon_cpu_interface computer{};

    void SetUp() override
    {
        mon_fixture_start(&computer, nullptr, &test_frame, &mon_language_parser);
        maincpu_registers.z = 1;
        mon_lex_new_command = 1;
        script.clear();
        output.clear();
    }
    void TearDown() override
    {
        mon_setup(nullptr, nullptr, nullptr, nullptr);
        mon_set_frame_ops(nullptr);
        mon_fixture_stop();
    }
    // Types the lines at the prompt (the processor stands still); returns
    // what was printed.
    std::string type(std::initializer_list<std::string> lines)
    {
        output.clear();
        for (const std::string &l : lines)
            mon_handle_line(string_dup(l.c_str()));
        return output;
    }
    // Enters the monitor at the processor's next boundary, types the lines
    // and lets the processor run until the script is used up.
    void run(std::initializer_list<const char *> lines)
    {
        for (const char *l : lines)
            script.push_back(l);
        output.clear();
        mon_request_entry();
        maincpu_resume();
    }
    void poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            mem_main_ram[address++] = b;
    }
};

void expect_lines(const std::string &got, const std::vector<std::string> &expected)
{
    std::vector<std::string> lines = lines_of(got);
    for (size_t i = 0; i < expected.size() || i < lines.size(); i++) {
        std::string want = i < expected.size() ? expected[i] : "<none>";
        std::string have = i < lines.size() ? lines[i] : "<none>";
        EXPECT_EQ(have, want) << "line " << i + 1;
    }
}

TEST_F(MonitorLanguage, a_command_file_played_back_gives_the_expected_session)
{
    temp_dir dir;
    std::string commands = dir.file("session.mon");
    write_file(commands,
               "r\n"
               "r A=$12, X=$34, PC=$c000\n"
               "r\n"
               "> 1000 41 42 43 \"hi\" 1ff\n"
               "m 1000 1007\n"
               "m D 1000 1003\n"
               "m O 1000 1003\n"
               "m B 1000 1001\n"
               "m\n"
               "i 1000 1004\n"
               "mc 1000\n"
               "fill 2000 2009 1 2 3\n"
               "m 2000 2009\n"
               "compare 2000 2002 2003\n"
               "hunt 2000 2009 1 2\n"
               "move 2000 2002 3000\n"
               "m 3000 3003\n"
               "~ +300\n"
               "print 10/0\n"
               "radix D\n"
               "radix\n"
               "print 10\n"
               "radix H\n"
               "sidefx\n"
               "device c:\n"
               "bank\n"
               "bank ram\n"
               "stop\n"
               "m 1000\n");
    std::string got = type({"playback \"" + commands + "\""});
    expect_lines(got, {
        "  ADDR AC XR YR SP 00 01 NV-BDIZC",
        ".;1000 00 00 00 ff 2f 30 00100000",
        "  ADDR AC XR YR SP 00 01 NV-BDIZC",
        ".;c000 12 34 00 ff 2f 30 00100000",
        ">C:1000  41 42 43 68  69 ff 01 ea                           ABChi...",
        ">C:1000  65  66  67 104                                   ABCh",
        ">C:1000 101 102 103 150                                   ABCh",
        ">C:1000 01000001 01000010                     AB",
        ">C:1002  43 68 69 ff  01 ea ea ea  ea ea ea ea  ea ea ea ea   Chi.............",
        ">C:1012  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1022  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1032  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1042  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1052  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1062  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1072  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1082  ea ea ea ea  ea ea ea ea  ea ea ea ea  ea ea ea ea   ................",
        ">C:1000 abcHI.A.................................",
        ">C:1000 *.*****.",
        ">C:1001 *.****.*",
        ">C:1002 *.****..",
        ">C:1003 *..*.***",
        ">C:1004 *..*.**.",
        ">C:1005 ........",
        ">C:1006 *******.",
        ">C:1007 ...*.*.*",
        "",
        ">C:2000  01 02 03 01  02 03 01 02  03 01                     ..........",
        "2000",
        "2003",
        "2006",
        ">C:3000  01 02 03 ea                                       ....",
        "+300",
        "$012c",
        "0454",
        "0001 00101100",
        "\t1",
        "Default radix is Decimal",
        "\t10",
        "I/O side effects are disabled",
        "Setting default device to `Computer'",
        "Available banks (some may be equivalent to others):",
        "default\tcpu\tram\trom\tio\tcart\t",
    });
}

TEST_F(MonitorLanguage, every_opcode_disassembles_in_the_table_notation)
{
    // Each opcode followed by the operand bytes $10 $20.
    for (int op = 0; op < 256; op++)
        poke(static_cast<uint16_t>(0x4000 + op * 3), {static_cast<uint8_t>(op), 0x10, 0x20});
    struct {
        uint8_t op;
        const char *line;
    } cases[] = {
        {0x00, ".C:4000   00         BRK"},
        {0x01, ".C:4003   01 10      ORA ($10,X)"},
        {0x02, ".C:4006   02         JAM"},
        {0x03, ".C:4009   03 10      SLO ($10,X)"},
        {0x04, ".C:400c   04 10      NOOP $10"},
        {0x0a, ".C:401e   0A         ASL A"},
        {0x0b, ".C:4021   0B 10      ANC #$10"},
        {0x0c, ".C:4024   0C 10 20   NOOP $2010"},
        {0x10, ".C:4030   10 10      BPL $4042"},
        {0x11, ".C:4033   11 10      ORA ($10),Y"},
        {0x1a, ".C:404e   1A         NOOP"},
        {0x1c, ".C:4054   1C 10 20   NOOP $2010,X"},
        {0x20, ".C:4060   20 10 20   JSR $2010"},
        {0x4b, ".C:40e1   4B 10      ASR #$10"},
        {0x6b, ".C:4141   6B 10      ARR #$10"},
        {0x6c, ".C:4144   6C 10 20   JMP ($2010)"},
        {0x8b, ".C:41a1   8B 10      ANE #$10"},
        {0x93, ".C:41b9   93 10      SHA ($10),Y"},
        {0x96, ".C:41c2   96 10      STX $10,Y"},
        {0x97, ".C:41c5   97 10      SAX $10,Y"},
        {0x9b, ".C:41d1   9B 10 20   SHS $2010,Y"},
        {0x9c, ".C:41d4   9C 10 20   SHY $2010,X"},
        {0x9e, ".C:41da   9E 10 20   SHX $2010,Y"},
        {0x9f, ".C:41dd   9F 10 20   SHA $2010,Y"},
        {0xab, ".C:4201   AB 10      LXA #$10"},
        {0xb3, ".C:4219   B3 10      LAX ($10),Y"},
        {0xbb, ".C:4231   BB 10 20   LAS $2010,Y"},
        {0xcb, ".C:4261   CB 10      SBX #$10"},
        {0xd0, ".C:4270   D0 10      BNE $4282"},
        {0xe7, ".C:42b5   E7 10      ISB $10"},
        {0xea, ".C:42be   EA         NOP"},
        {0xeb, ".C:42c1   EB 10      USBC #$10"},
        {0xfb, ".C:42f1   FB 10 20   ISB $2010,Y"},
        {0xff, ".C:42fd   FF 10 20   ISB $2010,X"},
    };
    std::set<std::string> mnemonics;
    for (int op = 0; op < 256; op++) {
        uint16_t at = static_cast<uint16_t>(0x4000 + op * 3);
        char line[32];
        snprintf(line, sizeof line, "d %04x %04x", at, at);
        std::vector<std::string> shown = lines_of(type({line}));
        ASSERT_GE(shown.size(), 1u) << op;
        mnemonics.insert(shown[0].substr(21, shown[0].find(' ', 21) - 21));
        for (auto &c : cases)
            if (c.op == op)
                EXPECT_EQ(shown[0], c.line);
    }
    // The 56 documented mnemonics and the 22 undocumented ones.
    EXPECT_EQ(mnemonics.size(), 56u + 22u);
}

TEST_F(MonitorLanguage, the_assembler_chooses_the_forms_as_typed)
{
    struct {
        const char *line;
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {"a 1000 asl", {0x0a}, ""},
        {"a 1000 asl a", {0x0a}, ""}, // the accumulator form, not asl $0a
        {"a 1000 rol a", {0x2a}, ""},
        {"a 1000 lda a", {0xa5, 0x0a}, ""}, // no accumulator form: the hex number A
        {"a 1000 lda #a", {0xa9, 0x0a}, ""},
        {"a 1000 jmp $10", {0x4c, 0x10, 0x00}, ""},
        {"a 1000 lda $1234,y", {0xb9, 0x34, 0x12}, ""},
        {"a 1000 lda ($1234),y", {0xb1, 0x34}, ""},
        {"a 1000 lda ($12,x)", {0xa1, 0x12}, ""},
        {"a 1000 jmp ($fffc)", {0x6c, 0xfc, 0xff}, ""},
        {"a 1000 bne $0f82", {0xd0, 0x80}, ""},
        {"a 1000 bne $1081", {0xd0, 0x7f}, ""},
        {"a 1000 slo $10", {0x07, 0x10}, ""},
        {"a 1000 nop", {0xea}, ""},
        {"a 1000 noop $10", {0x04, 0x10}, ""},
        {"a 1000 lda $10,y", {}, "Instruction not valid.\n"},
        {"a 1000 lda #$100", {}, "Instruction not valid.\n"},
        {"a 1000 bne $0f81", {}, "Branch offset too large.\n"},
        {"a 1000 bne $1082", {}, "Branch offset too large.\n"},
    };
    for (auto &c : cases) {
        poke(0x1000, {0xff, 0xff, 0xff});
        mon_asm_mode = 0;
        std::string got = type({c.line, ""});
        EXPECT_EQ(got, c.message) << c.line;
        for (size_t i = 0; i < c.bytes.size(); i++)
            EXPECT_EQ(mem_main_ram[0x1000 + i], c.bytes[i]) << c.line << " byte " << i;
        if (c.bytes.empty())
            EXPECT_EQ(mem_main_ram[0x1000], 0xff) << c.line;
    }
    // A list assembles every instruction and leaves assembler mode; one
    // instruction stays in it at the next address.
    type({"a 2000 lda #$10 : sta $d020"});
    EXPECT_EQ(mon_asm_mode, 0);
    EXPECT_EQ(mem_main_ram[0x2002], 0x8d);
    type({"a 3000 lda #$10"});
    EXPECT_EQ(mon_asm_mode, 1);
    EXPECT_EQ(mon_addr_location(mon_asm_address), 0x3002);
    type({"inx", "x"}); // not an instruction: an error ends the mode
    EXPECT_EQ(mem_main_ram[0x3002], 0xe8);
    EXPECT_EQ(mon_asm_mode, 0);
}

TEST_F(MonitorLanguage, every_error_alternative_reports_with_a_caret_under_its_column)
{
    struct {
        const char *line;
        const char *message;
        int column;
    } cases[] = {
        {"zz", "Unexpected token:", 2},
        {"m 1000 x", "Unexpected token:", 7},
        {"registers 8:", "Unexpected token:", 10},
        {"command 1", "Expecting a string.", 9},
        {"command 1 2", "Unexpected token:", 10},
        {"load foo 8", "Expecting a filename:", 5},
        {"load \"\" 8", "Expecting a filename:", 5},
        {"save \"f\" 0 1000", "Expecting a filename:", 15},
        {"enable", "Checkpoint number expected:", 6},
        {"disable", "Checkpoint number expected:", 7},
        {"delete x", "Unexpected token:", 7},
        {"print (1+2", "')' expected:", 8},
        {"break 1000 if (.A == 1", "')' expected:", 22},
        {"break 1000 if .A ==", "Compare operation missing an operand:", 19},
        {"break 10000", "Address too large:", 6},
        {"m 1000 $12345", "Address too large:", 7},
        {"d .nowhere", "Found an undefined label.", 2},
        {"qqq", "Bad command:", 0},
        {"frobnicate", "Wrong syntax:", 10}, // fill, then robnicate
        {"device", "Wrong syntax:", 6},
        {"brmon", "Wrong syntax:", 0},
        {"d 1000 1004 1008", "Unexpected token:", 12},
    };
    for (auto &c : cases) {
        std::string got = type({c.line});
        std::string caret = std::string(static_cast<size_t>(c.column) + 2, ' ') + "^";
        expect_lines(got, {std::string("ERROR -- ") + c.message, std::string("  ") + c.line, caret});
        if (HasFailure()) {
            ADD_FAILURE() << "for the line " << c.line;
            break;
        }
    }
    // The commands before the error ran; quit and exit end the line.
    std::string got = type({"~ 1;zz"});
    EXPECT_EQ(got.rfind("+1\n", 0), 0u) << got;
    EXPECT_EQ(type({"x ; m 1000"}), "");
}

TEST_F(MonitorLanguage, words_match_names_abbreviations_and_their_prefixes)
{
    int prefix = -1;
    int row = mon_command_find("m1000", &prefix);
    EXPECT_EQ(prefix, 1);
    EXPECT_EQ(mon_command_find("m", &prefix), row);
    EXPECT_EQ(prefix, 0);
    EXPECT_EQ(mon_command_find("dev8:", &prefix), mon_command_find("device", &prefix));
    EXPECT_EQ(mon_command_find("DEVICE", &prefix), mon_command_find("dev", &prefix));
    EXPECT_EQ(mon_command_find("qqq", &prefix), -1);

    EXPECT_EQ(type({"help mem"}), "Command `mem' unknown.\n");
    EXPECT_EQ(type({"help dump"}), "No help available for `dump'\n");
    EXPECT_EQ(type({"help M"}).rfind("\nSyntax: m [<data_type>] [<address_opt_range>]\nAbbreviation: m\n\nDisplay the contents", 0), 0u);
    std::string list = type({"help"});
    EXPECT_EQ(list.substr(0, 25), "\nAvailable commands are:\n");
    EXPECT_NE(list.find("~ (~)                                   > (>)\n"), std::string::npos);
    EXPECT_NE(list.find("a (a)                                   add_label (al)\n"), std::string::npos);
    EXPECT_EQ(type({"dev8:"}), "Setting default device to `Disk8'\n");
    type({"dev c:"});
    poke(0x1000, {0xa9});
    EXPECT_EQ(type({"m1000 1000"}), ">C:1000  a9 " + std::string(45, ' ') + "  .\n");
}

TEST_F(MonitorLanguage, checkpoints_stop_the_running_processor_at_the_right_instruction)
{
    // A loop counting X up to 5, storing to the border and calling a
    // routine that reads $c000.
    type({"a 1000 ldx #$00", "inx", "cpx #$05", "bne $1002", "sta $d020", "jsr $1020",
          "lda $c000", "jmp $1000", "", "a 1020 nop", "rts", ""});
    EXPECT_EQ(mem_main_ram[0x1012], 0x10);

    run({"break 1003 if .X == 3", "x", "r"});
    EXPECT_NE(output.find("#1 (Break) .C:1003   E0 05      CPX #$05\n"), std::string::npos) << output;
    EXPECT_NE(output.find(".;1003 00 03 "), std::string::npos) << output;

    run({"delete", "watch store d020", "x"});
    EXPECT_NE(output.find("#2 (Watch-store) .C:100a   20 20 10   JSR $1020\n"), std::string::npos) << output;

    run({"delete 2", "trace 1020", "watch load c000", "x"});
    EXPECT_NE(output.find("#3 (Trace) .C:1020   EA         NOP\n"), std::string::npos) << output;
    EXPECT_NE(output.find("#4 (Watch-load) .C:1010   4C 00 10   JMP $1000\n"), std::string::npos) << output;

    run({"delete", "z", "r"}); // step once from $1010
    EXPECT_NE(output.find(".C:1000   A2 00      LDX #$00\n"), std::string::npos) << output;
    EXPECT_NE(output.find(".;1000 "), std::string::npos) << output;

    run({"r PC=$100a", "r", "n", "r"}); // over the call
    EXPECT_NE(output.find(".;100d "), std::string::npos) << output;

    run({"until 1007"});
    EXPECT_NE(output.find("UNTIL: 5 A:$1007   enabled\n"), std::string::npos) << output;
    EXPECT_NE(output.find("#5 (Break) .C:1007"), std::string::npos) << output;
    EXPECT_EQ(type({"break"}), "No breakpoints are set\n");

    // An ignore count skips hits without counting them.
    run({"break 1002", "ignore 6 2", "x", "r"});
    EXPECT_NE(output.find("Ignoring the next 2 crossings of breakpoint #6\n"), std::string::npos);
    EXPECT_NE(output.find(".;1002 ea 02 "), std::string::npos) << output;
    EXPECT_EQ(mon_checkpoint_find(6)->hit_count, 1);
    EXPECT_EQ(type({"disable 6", "break"}),
              "Set breakpoint #6 to state: disabled\nBREAK: 6 A:$1002   disabled\n");
    EXPECT_EQ(type({"delete 6", "delete 6"}), "#6 not a valid breakpoint\n");
    EXPECT_EQ(mon_hook_flags[MON_MEMSPACE_COMPUTER], 0u) << "nothing left to test";
    EXPECT_EQ(type({"break fff0 0010", "condition 7 if .A == $10 && .X == 0", "command 7 \"r\""}),
              "BREAK: 7 A:$fff0-$0010   enabled\n"
              "Setting breakpoint 7 condition to: .A == 16 && .X == 0\n"
              "Setting breakpoint 7 command to: r\n");

    // A tracepoint's command that leaves the monitor has no stay to leave:
    // the next stop still waits for its commands.
    run({"trace 1005", "command 8 \"x\"", "break 1007", "x", "r"});
    EXPECT_NE(output.find("#8 (Trace) .C:1005"), std::string::npos) << output;
    EXPECT_NE(output.find("Executing: x\n"), std::string::npos) << output;
    EXPECT_NE(output.find(".;1007 "), std::string::npos) << output;
}

TEST_F(MonitorLanguage, labels_saved_load_back_at_the_same_addresses_in_every_radix)
{
    temp_dir dir;
    std::string file = dir.file("labels.mon");
    EXPECT_EQ(type({"al 1000 .start", "al 0800 .basic", "al c000 .PC"}),
              "Error: .PC is a reserved label.\n");
    EXPECT_EQ(type({"al 2000 .start"}), "Changing address of label .start from $1000 to $2000\n");
    EXPECT_EQ(type({"al 2000 .other"}), "Warning: label(s) for address $2000 already exist.\n");
    EXPECT_EQ(type({"shl"}), "$2000 .other\n$2000 .start\n$0800 .basic\n$1000 .start\n");
    type({"dl .other"});
    EXPECT_EQ(type({"sl \"" + file + "\""}), "Saving symbol table to `" + file + "'...\n");
    EXPECT_EQ(read_file(file), "al C:$1000 .start\nal C:$0800 .basic\nal C:$2000 .start\n");
    for (const char *radix : {"radix D", "radix O", "radix B", "radix H"}) {
        mon_labels_clear();
        type({radix, "ll \"" + file + "\""});
        EXPECT_EQ(mon_label_value(MON_MEMSPACE_COMPUTER, ".start"), 0x2000) << radix;
        EXPECT_EQ(mon_label_value(MON_MEMSPACE_COMPUTER, ".basic"), 0x0800) << radix;
    }
    // Labels in commands and in the disassembly.
    poke(0x3000, {0x20, 0x00, 0x20, 0x4c, 0x01, 0x08});
    EXPECT_EQ(type({"d 3000 3003"}), ".C:3000   20 00 20   JSR .start\n.C:3003   4C 01 08   JMP .basic+1\n");
    EXPECT_EQ(type({"d .start .start"}).substr(0, 22), ".C:2000   .start:\n.C:2");
    EXPECT_EQ(type({"dl .nothing"}), "Symbol .nothing not found.\n");
    // A labels file with garbage in it: each bad line is an error, the
    // good ones load.
    std::string garbage = dir.file("garbage.mon");
    write_file(garbage, "al C:$1234 .good\n\x01\x02zz\nal 99999 .big\nal\n\"\n");
    std::string got = type({"ll \"" + garbage + "\""});
    EXPECT_EQ(mon_label_value(MON_MEMSPACE_COMPUTER, ".good"), 0x1234);
    EXPECT_EQ(mon_label_value(MON_MEMSPACE_COMPUTER, ".big"), -1);
    EXPECT_NE(got.find("Address too large:"), std::string::npos) << got;
}

TEST_F(MonitorLanguage, memory_goes_to_host_files_and_back)
{
    temp_dir dir;
    std::string prg = dir.file("x.prg");
    for (int i = 0; i < 256; i++)
        mem_main_ram[0x1000 + i] = static_cast<uint8_t>(i);
    std::string got = type({"save \"" + prg + "\" 0 1000 10ff"});
    EXPECT_EQ(got, "");
    std::string bytes = read_file(prg);
    ASSERT_EQ(bytes.size(), 258u);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x00\x10\x00", 3));

    EXPECT_EQ(type({"bload \"" + prg + "\" 0 2000"}), "Loading " + prg + " from 2000\n102 bytes\n");
    EXPECT_EQ(mem_main_ram[0x2000], 0x00);
    EXPECT_EQ(mem_main_ram[0x2001], 0x10);
    EXPECT_EQ(type({"load \"" + prg + "\" 0 3000"}), "Loading " + prg + " from 3000\n100 bytes\n");
    EXPECT_EQ(mem_main_ram[0x30ff], 0xff);
    EXPECT_EQ(type({"load \"" + prg + "\" 0"}), "Loading " + prg + " from 1000\n100 bytes\n");
    EXPECT_EQ(type({"bload \"" + prg + "\" 0"}), "No LOAD address given.\n");
    EXPECT_EQ(type({"load \"" + prg + "\" 5"}), "Cannot open " + prg + ".\n");
    EXPECT_EQ(type({"load \"" + dir.file("none") + "\" 0"}), "Cannot open " + dir.file("none") + ".\n");
    EXPECT_EQ(type({"save \"" + prg + "\" 0 c:1000 2000"}), "Invalid range.\n");
    EXPECT_EQ(type({"save \"" + prg + "\" 0 2000 1000"}), "Start address must be below end address.\n");
    EXPECT_EQ(type({"bsave \"" + prg + "\" 0 1000 1001"}), "");
    EXPECT_EQ(read_file(prg), std::string("\x00\x01", 2));
    EXPECT_EQ(type({"save \"" + dir.file("no/such/dir") + "\" 0 1000 1001"}),
              "Cannot open " + dir.file("no/such/dir") + ".\n");

    // A recording plays back as the session it recorded.
    std::string rec = dir.file("rec.mon");
    type({"record \"" + rec + "\"", "~ 10", "stop"});
    EXPECT_EQ(read_file(rec), "~ 10\nstop\n");
    EXPECT_EQ(type({"pb \"" + rec + "\""}), "+16\n$10\n0020\n00010000\n");
}

TEST_F(MonitorLanguage, bad_input_gets_a_message_and_never_a_crash)
{
    temp_dir dir;
    // A playback file that plays itself runs once.
    std::string self = dir.file("self.mon");
    write_file(self, "~ 1\npb \"" + self + "\"\n");
    EXPECT_EQ(type({"pb \"" + self + "\""}), "+1\n$01\n0001\n00000001\n");
    EXPECT_EQ(type({"pb \"" + dir.file("none") + "\""}), "Playback for `" + dir.file("none") + "' failed.\n");
    // An overlong line in a playback file is skipped whole.
    std::string longer = dir.file("long.mon");
    write_file(longer, "~ " + std::string(300, '1') + "\n~ 2\n");
    EXPECT_EQ(type({"pb \"" + longer + "\""}), "Playback line too long, skipped.\n+2\n$02\n0002\n00000010\n");
    // An overlong typed line is an error like any other.
    std::string typed = "m " + std::string(5000, '1');
    std::string got = type({typed});
    EXPECT_EQ(got.rfind("ERROR -- Address too large:\n", 0), 0u);
    // Unterminated strings, long data lists, arithmetic at the edges.
    type({"command 1 \"abc"});
    type({"> 1000 \"" + std::string(400, 'x')});
    EXPECT_EQ(mem_main_ram[0x1000 + 255], 'x');
    EXPECT_EQ(mem_main_ram[0x1000 + 256], 0xea) << "the data list keeps its first 256 bytes";
    EXPECT_EQ(type({"print 80000000/(0-1)"}), "\t-2147483648\n");
    EXPECT_EQ(type({"print ffffffff + 2"}), "\t1\n");
    EXPECT_EQ(type({"cd " + dir.file("none")}), "Cannot change to directory `" + dir.file("none") + "':\n");
    EXPECT_EQ(type({"cpu z80"}), "Unknown CPU type `z80'\n");
    EXPECT_EQ(type({"compare c:1000 1010 2000"}), "Invalid range.\n");
    EXPECT_EQ(type({"fill 1000 1002"}).substr(0, 9), "ERROR -- ");
    // An error inside a string leaves the next line's strings intact.
    EXPECT_EQ(type({"m \"abc\""}).substr(0, 9), "ERROR -- ");
    EXPECT_EQ(type({"> 1000 \"hi\""}), "");
    EXPECT_EQ(mem_main_ram[0x1001], 'i');
    // So does an assemble command that failed for the next addresses.
    EXPECT_EQ(type({"a x"}).substr(0, 9), "ERROR -- ");
    EXPECT_EQ(type({"m 1000 1000"}).substr(0, 8), ">C:1000 ");
    EXPECT_EQ(mon_asm_mode, 0);
}

TEST_F(MonitorLanguage, sectors_dos_commands_and_files_of_the_disk_on_unit_8)
{
    EXPECT_EQ(type({"br 12 0"}), "No disk attached\n");
    temp_dir dir;
    std::string image = dir.file("disk.d64");
    d64_image d = d64_formatted("MONITOR", "MO");
    d.block(18, 0)[0xa0] = 0xa0;
    write_file(image, std::string(d.bytes.begin(), d.bytes.end()));
    disk_image_open_logs();
    vdrive_open_logs();
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(attach_register_resources(), 0);
    ASSERT_EQ(serial_setup(nullptr), 0);
    resource_set("AttachDevice8Readonly", 0);
    resource_set("FileSystemDevice8", 1);
    attach_setup();
    ASSERT_EQ(attach_image_to_unit(8, image.c_str()), 0);

    std::vector<std::string> dump = lines_of(type({"br 12 0"})); // track 18 in hex
    ASSERT_EQ(dump.size(), 16u);
    EXPECT_EQ(dump[0], ">0000  12 01 41 00  15 ff ff 1f  15 ff ff 1f  15 ff ff 1f");
    EXPECT_EQ(dump[9].substr(0, 32), ">0090  4d 4f 4e 49  54 4f 52 a0 ");
    EXPECT_EQ(type({"br 12 0 2000"}), "Read track 18 sector 0 into address $2000\n");
    EXPECT_EQ(mem_main_ram[0x2090], 'M');
    poke(0x3000, {0xde, 0xad});
    EXPECT_EQ(type({"bw 1 0 3000"}), "Write data from address $3000 to track 1 sector 0\n");
    EXPECT_EQ(type({"br 99 0"}), "Error reading track 153 sector 0\n");
    // Files through the virtual drive, and a DOS command on its channel.
    poke(0x1000, {1, 2, 3});
    EXPECT_EQ(type({"save \"prog\" 8 1000 1002"}), "");
    memset(mem_main_ram + 0x1000, 0, 3);
    EXPECT_EQ(type({"load \"prog\" 8"}), "Loading prog from 1000\n3 bytes\n");
    EXPECT_EQ(mem_main_ram[0x1002], 3);
    EXPECT_EQ(type({"@s:prog"}), "");
    EXPECT_EQ(type({"load \"prog\" 8"}), "Cannot open prog.\n");

    attach_detach_all_at_exit();
    attach_release();
    serial_release();
    resource_store_free();
    std::string bytes = read_file(image);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xde) << "the written sector is on the disk";
}

TEST_F(MonitorLanguage, random_lines_of_commands_and_garbage_are_reported_not_crashed_on)
{
    static const char *const commands[] = {
        "m", "i", "d", "a", "r", "break", "watch", "trace", "until", "delete", "enable",
        "disable", "ignore", "condition", "command", "fill", "hunt", "compare", "move", ">",
        "~", "print", "radix", "device", "help", "al", "dl", "shl", "sidefx", "bank", "mc",
        "ms", "n", "ret", "z", "io", "cpu", "verify", "zz", "m1000", "brmon", "]", "up"};
    static const char *const words[] = {
        "1000", "$ffff", "%101", "&17", "+99", "123456789", "ffffffff", "0", "c:", "8:", "9:",
        ".lbl", ".PC", "\"str", "\"s\"", "\"\"", "(", ")", "if", ".A", ".X", "==", "&&", "||",
        "A", "X", "PC", "=", ",", "load", "store", "on", "toggle", "#", ";", "x", "lda", "asl",
        "D", "H", "B", "O", "+", "-", "*", "/", ":", "\t", "\x01", "\xff", "g", "$1"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 3000; i++) {
        std::string line = commands[next(sizeof commands / sizeof *commands)];
        int count = static_cast<int>(next(8));
        for (int w = 0; w < count; w++) {
            line += next(4) == 0 ? "" : " ";
            line += words[next(sizeof words / sizeof *words)];
        }
        type({line});
        mon_exit_request = MON_EXIT_STAY;
        mon_default_memspace = MON_MEMSPACE_COMPUTER;
    }
    type({"delete"});
    EXPECT_EQ(type({"~ 1"}), "+1\n$01\n0001\n00000001\n") << "the monitor still answers";
}

TEST_F(MonitorLanguage, a_line_from_the_windows_wins_over_the_console)
{
    script = {"~ 1"};
    int woken = 0;
    static int *woken_at = nullptr;
    woken_at = &woken;
    mon_submit_line(1, "~ 2", [] { (*woken_at)++; });
    EXPECT_EQ(output, "~ 2\n") << "echoed";
    EXPECT_EQ(woken, 1);
    char *line = mon_read_line("(C:$0000) ");
    EXPECT_STREQ(line, "~ 2");
    heap_free(line);
    EXPECT_EQ(script.size(), 1u) << "the console was not read";
    line = mon_read_line("(C:$0000) ");
    EXPECT_STREQ(line, "~ 1");
    heap_free(line);
}

uint8_t drive_ram[0x10000];
uint8_t drive_read(int, uint16_t address) { return drive_ram[address]; }
void drive_write(int, uint16_t address, uint8_t value) { drive_ram[address] = value; }

TEST_F(MonitorLanguage, a_drive_space_works_through_its_interface_record)
{
    cpu6510_registers registers{};
    registers.pc = 0xeaa0;
    registers.sp = 0x45;
    registers.z = 1;
    mon_cpu_interface drive8{};
    drive8.registers = &registers;
    drive8.read = drive_read;
    drive8.peek = drive_read;
    drive8.write = drive_write;
    mon_setup(&computer, &drive8, nullptr, nullptr);
    memset(drive_ram, 0, sizeof drive_ram);
    drive_ram[0xeaa0] = 0x78; // SEI
    EXPECT_EQ(type({"dev 8:"}), "Setting default device to `Disk8'\n");
    EXPECT_EQ(type({"r"}), "  ADDR AC XR YR SP 00 01 NV-BDIZC\n.;eaa0 00 00 00 45 00 00 00100000\n");
    type({"> 0300 1 2", "r PC=$0300"});
    EXPECT_EQ(drive_ram[0x0301], 2);
    EXPECT_EQ(registers.pc, 0x0300u);
    EXPECT_EQ(mem_main_ram[0x0301], 0xea) << "the computer's memory is untouched";
    // The listing goes on while the lengths shown do not exceed the range.
    EXPECT_EQ(type({"d eaa0 eaa0"}), ".8:eaa0   78         SEI\n.8:eaa1   00         BRK\n");
    EXPECT_EQ(type({"m c:0300 0300"}), ">C:0300  ea " + std::string(45, ' ') + "  .\n");
    EXPECT_EQ(type({"break 8:0300", "break"}), "BREAK: 1 A:$0300   enabled\nBREAK: 1 A:$0300   enabled\n");
    EXPECT_EQ(mon_hook_flags[MON_MEMSPACE_DRIVE8], MON_HOOK_BREAK);
    EXPECT_EQ(mon_hook_flags[MON_MEMSPACE_COMPUTER], 0u);
    EXPECT_EQ(type({"delete 1"}), "");
    EXPECT_EQ(mon_hook_flags[MON_MEMSPACE_DRIVE8], 0u);
    // Drive 9 has no processor here.
    EXPECT_NE(type({"m 9:0300 0300"}).find("True drive emulation not supported for this machine.\n"),
              std::string::npos);
}

TEST_F(MonitorLanguage, the_disassembly_view_marks_the_pc_labels_and_breakpoints)
{
    poke(0x1000, {0xa9, 0x01, 0x8d, 0x20, 0xd0, 0xea});
    type({"al 1002 .store", "break 1002"});
    mon_dasm_view *view = mon_dasm_view_new();
    EXPECT_EQ(view->start, 0x1000);
    mon_dasm_line *lines = mon_dasm_view_lines(view, 4, 3);
    std::vector<std::string> texts;
    std::vector<int> flags;
    for (mon_dasm_line *l = lines; l != nullptr; l = l->next) {
        texts.push_back(l->text);
        flags.push_back(l->flags);
    }
    mon_dasm_lines_free(lines);
    std::vector<std::string> expected = {"1000: A9 01      LDA #$01" + std::string(10, ' '), ".store:",
                                         "1002: 8D 20 D0   STA $D020" + std::string(10, ' '),
                                         "1005: EA         NOP" + std::string(10, ' ')};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(flags, (std::vector<int>{MON_DASM_LINE_PC, 6, 6, 0}));
    // The PC inside the shown lines keeps the view; a line down passes
    // the label line with its instruction.
    maincpu_registers.pc = 0x1005;
    mon_dasm_view_follow_pc(view);
    EXPECT_EQ(view->start, 0x1000);
    EXPECT_EQ(mon_dasm_view_scroll(view, MON_DASM_LINE_DOWN), 0x1002);
    EXPECT_EQ(mon_dasm_view_scroll(view, MON_DASM_LINE_DOWN), 0x1005);
    EXPECT_EQ(mon_dasm_view_scroll(view, MON_DASM_LINE_UP), 0x1002);
    // Menus: an enabled breakpoint offers unset and disable; no
    // checkpoint only set (with the drives: the other spaces too).
    int menu = 0, item = 0;
    mon_dasm_view_menu_state(view, 0, 0, &menu, &item);
    EXPECT_EQ(menu, MON_DASM_MENU_UNSET | MON_DASM_MENU_DISABLE);
    EXPECT_EQ(item, MON_DASM_MENU_UNSET);
    mon_dasm_view_break_disable(view);
    mon_dasm_view_menu_state(view, 0, 1, &menu, &item);
    EXPECT_EQ(menu, 7 | 0x60);
    mon_dasm_view_break_unset(view);
    mon_dasm_view_menu_state(view, 0, 0, &menu, &item);
    EXPECT_EQ(menu, MON_DASM_MENU_SET);
    mon_dasm_view_break_set(view);
    EXPECT_EQ(mon_checkpoint_state_at(mon_addr_make(MON_MEMSPACE_COMPUTER, 0x1002)), 2);
    mon_dasm_view_free(view);

    mon_reg_view_entry *regs = mon_registers_for_view(MON_MEMSPACE_COMPUTER);
    std::string names;
    for (mon_reg_view_entry *e = regs; e != nullptr; e = e->next)
        names += std::string(e->name) + " ";
    EXPECT_EQ(names, "PC AC XR YR SP 00 01 FL NV-BDIZC ");
    regs->value = 0x2000;
    mon_reg_view_apply(regs, MON_MEMSPACE_COMPUTER);
    EXPECT_EQ(maincpu_registers.pc, 0x2000u);
    mon_reg_view_free(regs);
}

} // namespace
