// The monitor's core on the main processor: memory through the banked view,
// the drive spaces without drives, addresses and ranges, a stay in the
// monitor (banner, prompt, repeated lines, leaving), stepping and nexting
// on the running processor, watchpoints that stop it and their absence,
// and command recording and playback. A small stand-in for the command
// language drives the core.

#include "monitor/mon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64io.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "mon_fixture.h"
#include "support/temp_dir.h"

namespace {

std::deque<std::string> script; // the lines typed, in order
// The output of a whole test adds up here, so most checks search it for a text. A test that needs
// an exact match clears it first.
std::string output;
// The lines that reached the parser, typed or played back. Comparing it with script shows what the
// core repeated, inserted or skipped.
std::vector<std::string> executed;
std::vector<std::string> prompts;
int opened, closed, suspended;

int frame_write(const char *text)
{
    output += text;
    return static_cast<int>(strlen(text));
}

char *frame_read_line(const char *prompt)
{
    // The prompt is noted before the script is looked at, so the read that finds no more input
    // counts too.
    prompts.push_back(prompt);
    // A null line is the end of the input, on which the core lets the machine go on. A script that
    // is too short therefore ends the stay instead of hanging the test.
    if (script.empty())
        return nullptr;
    std::string line = script.front();
    script.pop_front();
    // The local string dies on return, so the caller gets a copy of its own.
    return string_dup(line.c_str());
}

void frame_open(mon_cpu_interface **, int) { opened++; }
void frame_close(void) { closed++; }
void frame_suspend(void) { suspended++; }

const mon_frame_ops test_frame = {frame_open, nullptr,  frame_write, frame_read_line,
                                  nullptr,    frame_suspend, frame_close, nullptr};

// The commands the tests need, as the command language will call the core.
void parser_execute(const char *text)
{
    std::string line = text;
    // Noted before the line is understood, so commands unknown to this parser, such as "m 1000",
    // count as executed although they do nothing.
    executed.push_back(line);
    // -1 stands for a command without a number. It also remains when the argument is no number,
    // such as a file name. The widths in the sscanf format keep name and arg within their arrays.
    int count = -1;
    char name[32] = "";
    char arg[200] = "";
    sscanf(text, "%31s %199s", name, arg);
    if (arg[0] != '\0')
        sscanf(arg, "%d", &count);
    std::string cmd = name;
    // An empty line gets here in assembler mode, where it ends the mode. Outside that mode the
    // core repeats the last line itself.
    if (mon_asm_mode && line.empty())
        mon_asm_mode = 0;
    else if (cmd == "x")
        mon_exit_request = MON_EXIT_RESUME;
    else if (cmd == "z")
        mon_step_start(count);
    else if (cmd == "n")
        mon_next_start(count);
    else if (cmd == "ret")
        mon_return_start();
    else if (cmd == "a")
        mon_assembler_start(mon_addr_make(MON_MEMSPACE_DEFAULT, 0xc000));
    else if (cmd == "device8")
        mon_default_memspace = MON_MEMSPACE_DRIVE8;
    else if (cmd == "rec")
        mon_record_start(arg);
    else if (cmd == "stop")
        mon_record_stop();
    else if (cmd == "pb")
        mon_playback_request(arg);
    else if (cmd == "seta") {
        // The value goes straight into the processor's registers. The note tells the processor's
        // loop to take them over before it goes on;
        // registers_of_the_main_processor_and_their_hand_back depends on it.
        maincpu_registers.a = static_cast<uint8_t>(count);
        mon_note_registers_changed(MON_MEMSPACE_COMPUTER);
    } else if (cmd == "end") {
        // Both lines are needed: the exit request ends the stay, and the stop request makes
        // maincpu_resume() return to the test.
        maincpu_request_stop();
        mon_exit_request = MON_EXIT_RESUME;
    }
}
const mon_parser_ops test_parser = {parser_execute};

// Fixed values, so that the banner is known in full: "007 042".
void line_cycle(unsigned *line, unsigned *cycle)
{
    *line = 7;
    *cycle = 42;
}

// Starts the machine of mon_fixture.h and connects the monitor to the script and the recording
// globals above. Tests that run the processor use run(), or fill script and resume by themselves;
// others call mon_enter() or single core functions with the processor standing still.
class MonitorCore : public ::testing::Test {
protected:
    mon_cpu_interface computer{};
    cpu6510_registers drive_registers{};
    mon_cpu_interface drive8{};

    void SetUp() override
    {
        mon_fixture_start(&computer, line_cycle, &test_frame, &test_parser);
        // With the windows marked closed, a test's first stay has to open them, which the count in
        // opened relies on.
        mon_windows_closed = 1;
        // These are globals shared by all tests, so whatever an earlier test left must go.
        script.clear();
        output.clear();
        executed.clear();
        prompts.clear();
        opened = closed = suspended = 0;
    }
    void TearDown() override
    {
        // The monitor lets go of the frame, the parser and the interfaces first, because the
        // interfaces are members of this object and end with it. The machine beneath is stopped
        // last.
        mon_set_frame_ops(nullptr);
        mon_set_parser_ops(nullptr);
        mon_setup(nullptr, nullptr, nullptr, nullptr);
        mon_fixture_stop();
    }
    void poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            mem_main_ram[address++] = b;
    }
    // Enters the monitor at the processor's next boundary, types the lines
    // and runs until a line says "end".
    void run(std::initializer_list<const char *> lines)
    {
        // The lines are added behind those already in script, so run({}) plays a script that the
        // test has filled itself.
        for (const char *l : lines)
            script.push_back(l);
        mon_request_entry();
        maincpu_resume();
    }
};

TEST_F(MonitorCore, memory_of_the_computer_goes_through_the_current_bank)
{
    mem_build_tables(); // BASIC, I/O and Kernal in view
    mem_main_ram[0xa000] = 0x11;
    mem_basic_rom[0] = 0x94;
    // RAM and ROM hold different values at $A000, so the byte read tells which one a bank shows.
    // "default" shows the RAM here, although the processor sees BASIC.
    struct {
        const char *bank;
        uint8_t seen;
    } cases[] = {{"ram", 0x11}, {"cpu", 0x94}, {"rom", 0x94}, {"default", 0x11}};
    for (auto c : cases) {
        computer.current_bank = mem_bank_from_name(c.bank);
        EXPECT_EQ(mon_mem_read(MON_MEMSPACE_COMPUTER, 0xa000), c.seen) << c.bank;
    }
    // A write through the RAM bank lands under the ROM the processor sees.
    computer.current_bank = mem_bank_from_name("ram");
    mon_mem_write(MON_MEMSPACE_COMPUTER, 0xa000, 0x5a);
    EXPECT_EQ(mem_main_ram[0xa000], 0x5a);
    // The bank is named in the call, so the ROM is seen although current_bank is still "ram".
    EXPECT_EQ(mon_mem_read_bank(MON_MEMSPACE_COMPUTER, mem_bank_from_name("cpu"), 0xa000), 0x94);
    // Spaces without a processor: nothing written, nothing said.
    mon_mem_write(MON_MEMSPACE_DEFAULT, 0xa000, 1);
    mon_mem_write(MON_MEMSPACE_INVALID, 0xa000, 1);
    EXPECT_EQ(mem_main_ram[0xa000], 0x5a);
    EXPECT_EQ(output, "");
}

TEST_F(MonitorCore, drive_spaces_without_drives_read_zero_and_say_so)
{
    const std::string message = "True drive emulation not supported for this machine.\n";
    EXPECT_EQ(mon_mem_read(MON_MEMSPACE_DRIVE8, 0x0300), 0);
    EXPECT_EQ(output, message);
    output.clear();
    mon_mem_write(MON_MEMSPACE_DRIVE9, 0x0300, 1);
    EXPECT_EQ(output, message);
    EXPECT_EQ(mon_drive_space_check(9), 0);
    EXPECT_EQ(mon_drive_space_check(1), 1);

    // With a drive processor its space is reached, always in bank 0.
    static uint8_t drive_ram[0x800];
    // Static because the read function is a plain function pointer, whose lambda cannot capture a
    // local variable.
    drive_ram[0x300] = 0x77;
    drive8.read = [](int bank, uint16_t a) -> uint8_t { return bank == 0 ? drive_ram[a & 0x7ff] : 0xff; };
    drive8.registers = &drive_registers;
    mon_setup(&computer, &drive8, nullptr, nullptr);
    // A read that used this bank would get 0xff from the lambda above; 0x77 shows that bank 0 was
    // asked.
    drive8.current_bank = 3;
    output.clear();
    EXPECT_EQ(mon_mem_read(MON_MEMSPACE_DRIVE8, 0x0300), 0x77);
    EXPECT_EQ(output, "");
}

TEST_F(MonitorCore, registers_of_the_main_processor_and_their_hand_back)
{
    // Four different values, so that two registers taken for each other would show.
    maincpu_registers.a = 0x12;
    maincpu_registers.x = 0x34;
    maincpu_registers.y = 0x56;
    maincpu_registers.sp = 0xf0;
    EXPECT_EQ(mon_register_get(MON_MEMSPACE_COMPUTER, MON_REG_A), 0x12u);
    EXPECT_EQ(mon_register_get(MON_MEMSPACE_COMPUTER, MON_REG_X), 0x34u);
    EXPECT_EQ(mon_register_get(MON_MEMSPACE_COMPUTER, MON_REG_Y), 0x56u);
    EXPECT_EQ(mon_register_get(MON_MEMSPACE_COMPUTER, MON_REG_SP), 0xf0u);
    EXPECT_EQ(mon_register_get(MON_MEMSPACE_COMPUTER, MON_REG_PC), 0x1000u);

    // A changed A reaches the running program: STA $2000 stores it.
    poke(0x1000, {0x8d, 0x00, 0x20});
    // "seta 99" changes A while the processor waits at $1000, "z" lets the one STA run, and "end"
    // stops before anything else can write $2000.
    run({"seta 99", "z", "end"});
    EXPECT_EQ(mem_main_ram[0x2000], 99);
    // Taking the flag also clears it. 0 means the processor's loop has already done so, and the
    // change is not applied a second time.
    EXPECT_EQ(mon_take_registers_changed(MON_MEMSPACE_COMPUTER), 0) << "taken by the loop";
}

TEST_F(MonitorCore, ranges_resolve_to_inclusive_lengths)
{
    constexpr mon_space_addr NONE = MON_ADDR_NONE;
    // Makes addresses in the default space. The results below are in space 1, the computer's, so
    // the resolving has to replace the space too.
    auto c = [](uint16_t a) { return mon_addr_make(MON_MEMSPACE_DEFAULT, a); };
    mon_dot_address[MON_MEMSPACE_COMPUTER] = mon_addr_make(MON_MEMSPACE_COMPUTER, 0x0800);
    // With both ends given, the length counts the last byte: $FFF0 to $000F is 16 bytes up to
    // $FFFF and 16 more, 32 in all. Without an end, the default length is returned and the end
    // becomes start plus that length: $1000 + $80 = $1080. If both are required and one is
    // missing, the answer is -1 and neither address is changed.
    struct {
        mon_space_addr start, end;
        int both_required, default_length;
        int length;
        mon_space_addr start_after, end_after;
    } cases[] = {
        {c(0xfff0), c(0x000f), 0, 0x80, 32, 0x1fff0, 0x1000f},  // wraps past $FFFF
        {c(0x1000), c(0x1000), 1, 0x80, 1, 0x11000, 0x11000},
        {c(0x1000), NONE, 0, 0x80, 0x80, 0x11000, 0x11080},     // default length
        {c(0xffc0), NONE, 0, 0x80, 0x80, 0x1ffc0, 0x10040},     // its end wraps
        {NONE, NONE, 0, 0x20, 0x20, 0x10800, 0x10820},          // from the dot address
        {c(0x1000), mon_addr_make(2, 0x10ff), 0, 0x80, 0x100, 0x11000, 0x110ff}, // end takes start's space
        {c(0x1000), NONE, 1, 0x80, -1, c(0x1000), NONE},
        {mon_addr_make(2, 0x0300), mon_addr_make(2, 0x0301), 1, 0, 2, 0x20300, 0x20301},
    };
    for (auto t : cases) {
        // Working copies, because the call changes both addresses in place and the messages need
        // the original ones.
        mon_space_addr s = t.start, e = t.end;
        EXPECT_EQ(mon_range_resolve(&s, &e, t.both_required, t.default_length), t.length)
            << std::hex << t.start << " " << t.end;
        EXPECT_EQ(s, t.start_after) << std::hex << t.start << " " << t.end;
        EXPECT_EQ(e, t.end_after) << std::hex << t.start << " " << t.end;
    }
    mon_space_addr a = mon_addr_make(1, 0xffff);
    // The result 1 reports the wrap: $FFFF + 2 is $0001, and the space number is not touched by
    // the carry.
    EXPECT_EQ(mon_addr_advance(&a, 2), 1);
    EXPECT_EQ(a, mon_addr_make(1, 0x0001)) << "wraps inside its space";

    // The end belongs to the range. An end below the start means a range across $FFFF, so $FFF0 to
    // $0010 holds $0005 but not $8000. Without an end the range is the start address alone.
    struct {
        uint16_t start;
        mon_space_addr end;
        uint16_t address;
        int in;
    } ranges[] = {
        {0x1000, 0x11010, 0x1010, 1}, {0x1000, 0x11010, 0x1011, 0}, {0xfff0, 0x10010, 0x0005, 1},
        {0xfff0, 0x10010, 0x8000, 0}, {0x1000, NONE, 0x1000, 1},    {0x1000, NONE, 0x1001, 0},
    };
    for (auto r : ranges)
        EXPECT_EQ(mon_addr_in_range(mon_addr_make(1, r.start), r.end, mon_addr_make(1, r.address)), r.in)
            << std::hex << r.start << " " << r.address;
}

TEST_F(MonitorCore, a_stay_shows_banner_and_prompt_and_repeats_the_last_line)
{
    // Prompt 0 reads "m 1000", 1 the empty line, 2 "a", 3 the empty line in assembler mode, 4
    // "device8" and 5 "end". The indexes below follow this order.
    run({"m 1000", "", "a", "", "device8", "end"});
    // rfind from position 0 with the result 0 tests that the output starts with the banner.
    EXPECT_EQ(output.rfind("\n** Monitor 007 042\n", 0), 0u) << output;
    ASSERT_GE(prompts.size(), 6u);
    EXPECT_EQ(prompts[0], "(C:$1000) ");
    EXPECT_EQ(prompts[3], ".c000  ") << "assembler mode";
    EXPECT_EQ(prompts[5], "(8:$0000) ") << "the default space, not the calling one";
    // The empty line repeated m 1000; in assembler mode it ended the mode.
    std::vector<std::string> expected = {"m 1000", "m 1000", "a", "", "device8", "end"};
    EXPECT_EQ(executed, expected);
    EXPECT_EQ(mon_exit_request, MON_EXIT_STAY) << "back to 0 once left";
    EXPECT_EQ(mon_active, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(MonitorCore, a_stay_without_parser_console_or_input_lets_the_machine_go_on)
{
    mon_set_parser_ops(nullptr);
    // One line and then the end of the input: "m" finds no parser, and the second read gets null,
    // which makes two prompts.
    script = {"m"};
    mon_enter();
    EXPECT_NE(output.find("No monitor commands are available.\n"), std::string::npos);
    EXPECT_EQ(prompts.size(), 2u) << "the ended input resumes";

    mon_set_frame_ops(nullptr);
    // Without a frame the monitor prints to standard output, so the text is caught there instead
    // of in output.
    testing::internal::CaptureStdout();
    mon_enter(); // no console: returns at once
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("** Monitor"), std::string::npos);
    EXPECT_EQ(mon_active, 0);
}

TEST_F(MonitorCore, stepping_counts_instructions_from_the_next_one)
{
    // $1000: NOP; NOP; JSR $2000; NOP ... $2000: NOP; NOP; RTS
    poke(0x1000, {0xea, 0xea, 0x20, 0x00, 0x20, 0xea});
    poke(0x2000, {0xea, 0xea, 0x60});
    // "z 3" runs the NOPs at $1000 and $1001 and the JSR at $1002, so the processor stands at
    // $2000. "z" runs one NOP. "n" on the second NOP acts like a step, as there is no call to run
    // over.
    run({"z 3", "z", "n", "end"});
    // Each stay's first prompt shows the PC where the processor stood.
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[1], "(C:$2000) ") << "three steps: into the routine";
    EXPECT_EQ(prompts[2], "(C:$2001) ");
    EXPECT_EQ(prompts[3], "(C:$2002) ");
    EXPECT_NE(output.find("Stepping through the next 3 instruction(s).\n"), std::string::npos);
    // Once the last step is done the hook must be gone, or the processor would keep calling the
    // monitor at its boundaries.
    EXPECT_EQ(mon_hook_flags[MON_MEMSPACE_COMPUTER], 0u);
    EXPECT_EQ(maincpu_interrupts->pending & IK_MONITOR, 0u) << "no hook left: request cancelled";
}

TEST_F(MonitorCore, next_and_return_run_over_and_out_of_routines)
{
    // $1000: JSR $2000; NOP; ...  $2000: NOP; JSR $3000; NOP; RTS  $3000: RTS
    poke(0x1000, {0x20, 0x00, 0x20, 0xea});
    poke(0x2000, {0xea, 0x20, 0x00, 0x30, 0xea, 0x60});
    poke(0x3000, {0x60});
    // "n" runs the JSR and all of its routine, up to $1003, and "z" goes on to $1004. "ret" is
    // given there outside any routine: the NOPs lead on into the code at $2000, and it stops once
    // an RTS ends it. The prompt count checks that it stops at all.
    run({"n", "z", "ret", "end"});
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[1], "(C:$1003) ") << "next ran the whole routine";
    // From inside the routine: return leaves it, over the nested call.
    script = {"z", "z", "ret", "end"};
    prompts.clear();
    // The first run left the processor elsewhere, so the PC goes back to the JSR. run({}) then
    // adds no lines to the script above.
    maincpu_registers.pc = 0x1000;
    run({});
    ASSERT_EQ(prompts.size(), 4u);
    // From $2001, "ret" has to pass the RTS at $3000, which belongs to the nested call, and stop
    // after the one at $2005, which returns to $1003.
    EXPECT_EQ(prompts[1], "(C:$2000) ");
    EXPECT_EQ(prompts[2], "(C:$2001) ") << "at JSR $3000";
    EXPECT_EQ(prompts[3], "(C:$1003) ");
}

TEST_F(MonitorCore, a_single_step_keeps_the_windows_open_other_resumes_close_them)
{
    // "z", "z 1" and "n" run a single step and only suspend the windows, so they do not close and
    // reopen between steps. Two steps, a return or a plain exit close them.
    struct {
        const char *command;
        int closed, suspended;
    } cases[] = {{"z", 0, 1}, {"z 1", 0, 1}, {"z 2", 1, 0}, {"n", 0, 1}, {"ret", 1, 0}, {"x", 1, 0}};
    for (auto c : cases) {
        mon_windows_closed = 1;
        closed = suspended = 0;
        script = {c.command};
        // Calls the monitor directly, so the processor does not run and the step asked for is not
        // carried out.
        mon_enter();
        EXPECT_EQ(closed, c.closed) << c.command;
        EXPECT_EQ(suspended, c.suspended) << c.command;
        // The pending step and its hook would otherwise stay and carry over into the next case.
        mon_hook_flags[MON_MEMSPACE_COMPUTER] = 0;
        mon_step = mon_step_state{};
    }
}

TEST_F(MonitorCore, watchpoints_stop_after_a_load_or_store_in_range)
{
    // The load watchpoint covers $1000 to $100F and the store watchpoint $2000 alone. The ends are
    // part of the range, which the accesses below test from just inside and just outside.
    mon_checkpoint load{1, 0x11000, 0x1100f, 0, 0, 0, 1, 1, 0, 0};
    mon_checkpoint store{2, 0x12000, 0x12000, 0, 0, 0, 1, 0, 1, 0};
    mon_checkpoint_list load_node{&load, nullptr}, store_node{&store, nullptr};
    mon_load_lists[MON_MEMSPACE_COMPUTER] = &load_node;
    mon_store_lists[MON_MEMSPACE_COMPUTER] = &store_node;
    // The lists are filled by hand, so the core has to be told. This call sets the hook flag,
    // raises the monitor request and switches the memory rows to the watching ones.
    mon_checkpoint_lists_changed(MON_MEMSPACE_COMPUTER);
    EXPECT_EQ(mon_hook_flags[MON_MEMSPACE_COMPUTER], MON_HOOK_WATCH);
    EXPECT_NE(maincpu_interrupts->pending & IK_MONITOR, 0u);
    EXPECT_EQ(mem_read_row, mem_watch_read_tab);

    // LDA $1010 (out of range); LDA $100F; NOP; STA $2001; STA $2000; NOP
    poke(0x0f00, {0xad, 0x10, 0x10, 0xad, 0x0f, 0x10, 0xea, 0x8d, 0x01, 0x20, 0x8d, 0x00, 0x20, 0xea});
    maincpu_registers.pc = 0x0f00;
    // No entry is requested here, unlike in run(), so a prompt can only come from a watchpoint.
    script = {"x", "end"};
    maincpu_resume();
    ASSERT_EQ(prompts.size(), 2u);
    // The instruction finishes before the monitor is entered, so the PC is already at the next
    // one: LDA $100F stands at $0F03 and takes three bytes.
    EXPECT_EQ(prompts[0], "(C:$0f06) ") << "after the load at $100F";
    EXPECT_EQ(prompts[1], "(C:$0f0d) ") << "after the store at $2000";
    EXPECT_NE(output.find("#1 (Watch-load) "), std::string::npos);
    EXPECT_NE(output.find("#2 (Watch-store) "), std::string::npos);
    EXPECT_EQ(load.hit_count, 1) << output;
    EXPECT_EQ(store.hit_count, 1);

    // The last watchpoint gone: the plain rows and no monitor request.
    mon_load_lists[MON_MEMSPACE_COMPUTER] = nullptr;
    mon_store_lists[MON_MEMSPACE_COMPUTER] = nullptr;
    mon_checkpoint_lists_changed(MON_MEMSPACE_COMPUTER);
    EXPECT_EQ(mon_hook_flags[MON_MEMSPACE_COMPUTER], 0u);
    // The plain rows depend on the memory configuration, and the write row on the video bank as
    // well. Switching back has to pick the current ones.
    EXPECT_EQ(mem_read_row, mem_read_tab[mem_config]);
    EXPECT_EQ(mem_write_row, mem_write_tab[mem_vbank][mem_config]);
    EXPECT_EQ(maincpu_interrupts->pending & IK_MONITOR, 0u);
}

TEST_F(MonitorCore, watch_notes_keep_nine_of_a_kind_and_none_while_active)
{
    // Ten stores, $100 to $109. The first nine are kept, so index 8 holds $108 and $109 is
    // dropped.
    for (int i = 0; i < 10; i++)
        mon_watch_note_store(static_cast<uint16_t>(0x100 + i), MON_MEMSPACE_COMPUTER);
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_COMPUTER].store_count, 9);
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_COMPUTER].stores[8], 0x108);
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_COMPUTER].load_count, 0);
    // While the monitor is active, its own memory accesses must not trigger watchpoints, so the
    // note is refused.
    mon_active = 1;
    mon_watch_note_load(0x200, MON_MEMSPACE_COMPUTER);
    mon_active = 0;
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_COMPUTER].load_count, 0);
    // The test takes the notes; a tenth store that a watchpoint would
    // catch was never noted.
    mon_checkpoint store{1, 0x10109, 0x10109, 0, 0, 0, 1, 0, 1, 0};
    mon_checkpoint_list node{&store, nullptr};
    mon_store_lists[MON_MEMSPACE_COMPUTER] = &node;
    // The hook compares the noted addresses with the list and empties the notes. The watchpoint is
    // on $109, the dropped store, so it is not hit.
    mon_hook_watch(0);
    EXPECT_EQ(store.hit_count, 0);
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_COMPUTER].store_count, 0);
}

TEST_F(MonitorCore, checkpoint_test_skips_disabled_ignored_and_keeps_going_on_traces)
{
    // The three share the address $1000 and differ in one field each: a trace, one with an ignore
    // count of 1, and one that is disabled.
    mon_checkpoint trace{1, 0x11000, 0x11000, 0, 0, 1, 1, 0, 0, 0};
    mon_checkpoint ignored{2, 0x11000, 0x11000, 0, 1, 0, 1, 0, 0, 0};
    mon_checkpoint disabled{3, 0x11000, 0x11000, 0, 0, 0, 0, 0, 0, 0};
    mon_checkpoint_list n3{&disabled, nullptr}, n2{&ignored, &n3}, n1{&trace, &n2};
    // The first test counts the trace, which does not stop, and uses up the ignore count of the
    // second, so the result is 0. The next test at the same address finds that count at 0 and
    // stops.
    EXPECT_EQ(mon_checkpoint_list_hit(MON_MEMSPACE_COMPUTER, 0x1000, &n1), 0);
    EXPECT_EQ(trace.hit_count, 1);
    EXPECT_EQ(ignored.ignore_count, 0);
    EXPECT_EQ(mon_checkpoint_list_hit(MON_MEMSPACE_COMPUTER, 0x1000, &n1), 1) << "ignore count used up";
    EXPECT_EQ(disabled.hit_count, 0);
    // One address past the range, so neither the trace nor the second checkpoint matches.
    EXPECT_EQ(mon_checkpoint_list_hit(MON_MEMSPACE_COMPUTER, 0x1001, &n1), 0);
    EXPECT_EQ(output.find("#3"), std::string::npos);
}

TEST_F(MonitorCore, recording_writes_each_line_and_playback_runs_after_the_line)
{
    temp_dir dir;
    std::string rec = dir.file("rec.txt");
    // An over-long line is skipped whole; the end mark is "stop" with its
    // newline; a last line without a newline keeps all its characters.
    std::string pb = dir.write("pb.txt", "m 1\nc " + std::string(300, 'y') + "\nstopx\nstop\nm 2\n");
    // Without its newline the final "stop" is no end mark, so it is run as a command.
    std::string pb2 = dir.write("pb2.txt", "m 3\nstop");

    // Recording starts after the "rec" line and ends with the typed "stop". "rec again" falls in
    // between and is refused, but is still recorded as a typed line. Played lines run right after
    // the "pb" line, before the next typed one.
    script = {"rec " + rec, "pb " + pb, "rec again", "stop", "pb " + pb2, "pb /nonexistent/x", "x"};
    mon_enter();
    std::vector<std::string> expected = {"rec " + rec, "pb " + pb, "m 1", "stopx", "rec again",
                                         "stop", "pb " + pb2, "m 3", "stop", "pb /nonexistent/x", "x"};
    EXPECT_EQ(executed, expected);
    EXPECT_NE(output.find("Playback line too long, skipped.\n"), std::string::npos);
    EXPECT_NE(output.find("Recording already in progress. Use 'stop' to end recording.\n"), std::string::npos);
    EXPECT_NE(output.find("Closed file " + rec + ".\n"), std::string::npos);
    // Comes from the "stop" at the end of pb2: by then the typed "stop" has already closed the
    // recording.
    EXPECT_NE(output.find("No file is currently being recorded.\n"), std::string::npos);
    EXPECT_NE(output.find("Playback for `/nonexistent/x' failed.\n"), std::string::npos);
    EXPECT_EQ(dir.read("rec.txt"), "pb " + pb + "\nrec again\nstop\n")
        << "the typed lines from the next one on, ending with stop; no playback lines";

    // The directory does not exist, so the file cannot be created. The stay goes on to read "x"
    // after the message.
    script = {"rec /nonexistent/dir/r", "x"};
    output.clear();
    mon_enter();
    EXPECT_NE(output.find("Cannot create `/nonexistent/dir/r'.\n"), std::string::npos);
}

} // namespace
