// The printer framework: which drivers and outputs a printer may be given,
// printers #4 and #5 as devices on the serial bus (attach and detach with
// their setting, opening on the first byte, what cannot be done to a closed
// printer), a driver or output changed under an open printer, and the
// user-port printer's strobe edge and acknowledge.
#include "media/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/c64cia.h"
#include "machine/cia.h"
#include "printer_fixture.h"

namespace {

using printer_framework = printer_subsystem;

// Whole lines are compared, so an expected text must carry its "Serial Interface: " prefix and its
// final full stop. Neither the order nor the number of the lines is checked.
bool has_line(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One string setting to try: the value offered, the exact result wanted and what a read afterwards
// must give.
struct setting_case {
    const char *setting;
    const char *value;
    int result;
    const char *kept; // the value the setting holds afterwards
};

TEST_F(printer_framework, names_and_numbers_outside_the_choices_are_refused)
{
    // The rows share one store and run in order. "MPS803" is refused and leaves "ascii", then
    // "mps803" is taken, so the names are matched with their case. An empty name is refused like
    // an unknown one.
    static const setting_case cases[] = {
        {"Printer4Driver", "MPS803", -1, "ascii"},
        {"Printer4Driver", "mps803", 0, "mps803"},
        {"Printer5Output", "Graphics", -1, "text"},
        {"Printer5Output", "graphics", 0, "graphics"},
        {"PrinterUserportDriver", "epson", -1, "ascii"},
        {"PrinterUserportOutput", "", -1, "text"},
    };
    for (const setting_case &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        EXPECT_EQ(resource_set(c.setting, c.value), c.result);
        const char *now = nullptr;
        ASSERT_EQ(resource_get(c.setting, &now), 0);
        EXPECT_STREQ(now, c.kept);
    }

    // For numbers only the sign of the result is checked, while the table above wants exactly -1.
    EXPECT_LT(resource_set("Printer4", 2), 0) << "there is no real printer on the bus";
    EXPECT_LT(resource_set("Printer4TextDevice", 3), 0);
    EXPECT_LT(resource_set("Printer5TextDevice", -1), 0);
    // Starts at a value other than the expected 0, so the check below cannot pass unless the read
    // stores something.
    int value = -1;
    ASSERT_EQ(resource_get("Printer4", &value), 0);
    EXPECT_EQ(value, 0);

    // The words are arrays because argv holds pointers to writable characters. The closing null is
    // not counted in argc, hence 3 for four pointers.
    char program[] = "qarn", device[] = "-device4", two[] = "2";
    char *argv[] = {program, device, two, nullptr};
    int argc = 3;
    EXPECT_LT(cmdline_apply(&argc, argv), 0);
}

TEST_F(printer_framework, printer_4_is_a_bus_device_while_its_setting_is_1)
{
    // The record is looked up once and used through attach, bus set-up and detach, so the test
    // needs a unit's record to stay at one address.
    serial_device *device = serial_device_of_unit(4);
    EXPECT_FALSE(device->in_use);
    ASSERT_EQ(resource_set("Printer4", 1), 0);
    ASSERT_TRUE(device->in_use);
    EXPECT_STREQ(device->name, "Printer #4 device");
    EXPECT_FALSE(serial_device_of_unit(5)->in_use);

    // The device functions are called straight through the record, without the bus traps; the null
    // takes the place of the drive unit.
    uint8_t byte = 0;
    EXPECT_EQ(device->read(nullptr, &byte, 0), SERIAL_ST_DEVICE_NOT_PRESENT)
        << "nothing can be read from a printer";

    // The bus clears its records at set-up; the printer comes back.
    ASSERT_EQ(serial_setup(nullptr), 0);
    EXPECT_TRUE(serial_device_of_unit(4)->in_use);

    ASSERT_EQ(device->open(nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(device->write(nullptr, 'A', 0), 0);
    // No close was sent, so the printer is still open here. The change of setting alone has to
    // close it and bring its byte to the output.
    ASSERT_EQ(resource_set("Printer4", 0), 0);
    EXPECT_FALSE(device->in_use);
    EXPECT_EQ(printer_serial_is_open(PRINTER_4), 0);
    EXPECT_EQ(printed(), "A") << "switching the printer off ends the print job";
}

TEST_F(printer_framework, a_closed_printer_opens_at_the_first_byte_and_ignores_close_and_flush)
{
    ASSERT_EQ(resource_set("Printer5", 1), 0);
    ASSERT_EQ(resource_set("Printer5TextDevice", 0), 0);
    serial_device *device = serial_device_of_unit(5);
    // Both calls come before the first byte. Close answers 0 on a closed printer, and the only
    // trace of either call is the log line looked for below.
    device->flush(nullptr, 0);
    EXPECT_EQ(device->close(nullptr, 0), 0);
    // No open came before this, so the write has to open the printer itself before it can take the
    // byte.
    EXPECT_EQ(device->write(nullptr, 'X', 0), 0);
    EXPECT_EQ(printer_serial_is_open(PRINTER_5), 1);
    EXPECT_EQ(device->open(nullptr, nullptr, 0, 0), 0) << "a second open is ignored";
    // One close is enough after the automatic open and the ignored second one: opens are not
    // counted.
    EXPECT_EQ(device->close(nullptr, 0), 0);
    EXPECT_EQ(printed(), "X");

    std::vector<std::string> lines = log_text();
    EXPECT_TRUE(has_line(lines, "Serial Interface: Flush printer #5 while being closed - ignoring."));
    EXPECT_TRUE(has_line(lines, "Serial Interface: Close printer #5 while being closed - ignoring."));
    EXPECT_TRUE(has_line(lines, "Serial Interface: Auto-opening printer #5."));
    EXPECT_TRUE(
        has_line(lines, "Serial Interface: Error - Open printer #5 while still open - ignoring."));
}

TEST_F(printer_framework, a_printer_that_cannot_open_its_output_reports_it)
{
    // The directories in this path do not exist under the temporary one, so the text file cannot
    // be created.
    ASSERT_EQ(resource_set("PrinterTextDevice1", dir.file("no/such/dir/file").c_str()), 0);
    ASSERT_EQ(resource_set("Printer4", 1), 0);
    serial_device *device = serial_device_of_unit(4);
    EXPECT_LT(device->open(nullptr, nullptr, 0, 0), 0);
    // The failed open left the printer closed, so this write tries to open it again at its first
    // byte. It must report the failure too, or the byte would be lost unnoticed.
    EXPECT_LT(device->write(nullptr, 'A', 0), 0);
    EXPECT_EQ(printer_serial_is_open(PRINTER_4), 0);
    EXPECT_TRUE(has_line(log_text(), "Serial Interface: Error - Couldn't open device #4."));
}

TEST_F(printer_framework, an_output_changed_under_an_open_printer_takes_the_following_bytes)
{
    ASSERT_EQ(resource_set("Printer4", 1), 0);
    serial_device *device = serial_device_of_unit(4);
    ASSERT_EQ(device->open(nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(device->write(nullptr, 'A', 0), 0);
    // The function gives the page's name without its extension, so ".bmp" is added to get the file
    // that is read at the end.
    std::string page = std::string(graphics_output_page_file_name()) + ".bmp";
    ASSERT_EQ(resource_set("Printer4Output", "graphics"), 0);
    // The text file is finished; the page gets the rest.
    EXPECT_EQ(printed(), "A");
    // The test neither closes nor reopens the printer after the change, so this byte shows that
    // the new output was opened for it. The page is looked at after the close and only has to hold
    // something.
    EXPECT_EQ(device->write(nullptr, '*', 0), 0);
    EXPECT_EQ(device->close(nullptr, 0), 0);
    EXPECT_FALSE(dir.read(page).empty());
}

struct strobe_case {
    const char *name;
    std::vector<int> levels; // strobe levels in the order CIA2 passes them
    // Counts the falls from 1 to 0, taking the level before the row into account: {1, 0, 1, 0, 1,
    // 0} after a low line gives 3.
    int printed;             // bytes printed (and acknowledges)
};

TEST_F(printer_framework, the_user_port_printer_prints_on_the_falling_strobe_edge_only)
{
    // In the last row the leading 0 is no edge because the line is already low. It is the one row
    // that ends high, so a row put after it would no longer start from a low line.
    static const strobe_case cases[] = {
        {"one pulse", {1, 0}, 1},
        {"a strobe that stays low prints once", {1, 0, 0, 0}, 1},
        {"each new byte needs a rise and a fall", {1, 0, 1, 0, 1, 0}, 3},
        {"rising edges print nothing", {0, 1, 1}, 0},
    };
    // The cases run one after the other, each starting where the one
    // before left the line (low).
    printer_userport_strobe(0);
    ASSERT_EQ(resource_set("PrinterUserport", 1), 0);
    int on = 0;
    ASSERT_EQ(resource_get("PrinterUserport", &on), 0);
    ASSERT_EQ(on, 1);
    std::string expected;
    for (const strobe_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row latches its own letter, 'a' for the first and 'd' for the last, so the output
        // shows which row printed. The letter is latched once and serves all pulses of the row.
        printer_userport_latch_data(static_cast<uint8_t>('a' + (&c - cases)));
        int acknowledges = 0;
        for (int level : c.levels) {
            // Cleared before every level, so a FLAG bit found after the call comes from this level
            // and not from an earlier one.
            machine_cia2.irqflags = 0;
            printer_userport_strobe(level);
            acknowledges += (machine_cia2.irqflags & CIA_IM_FLG) != 0;
        }
        EXPECT_EQ(acknowledges, c.printed) << "each byte is acknowledged on FLAG";
        // Adds the row's letter once for each byte it should print; after the four rows the text
        // is "abccc".
        expected.append(static_cast<size_t>(c.printed), static_cast<char>('a' + (&c - cases)));
    }
    // Switching off ends the print job, so the output is read after this.
    ASSERT_EQ(resource_set("PrinterUserport", 0), 0);
    EXPECT_EQ(printed(), expected);

    // Switched off, the printer takes nothing.
    printer_userport_strobe(1);
    // The rise and this fall would print a byte on a printer that is on; here the text must stay
    // as it was.
    printer_userport_strobe(0);
    EXPECT_EQ(printed(), expected);
}

TEST_F(printer_framework, a_user_port_printer_that_cannot_open_stays_off)
{
    ASSERT_EQ(resource_set("PrinterTextDevice1", dir.file("no/such/dir/file").c_str()), 0);
    // The setting is accepted with 0 although the output cannot be opened. A caller learns of the
    // failure only by reading the value back, and it starts at 1 below so that the 0 must come
    // from the read.
    ASSERT_EQ(resource_set("PrinterUserport", 1), 0);
    int on = 1;
    ASSERT_EQ(resource_get("PrinterUserport", &on), 0);
    EXPECT_EQ(on, 0);
}

} // namespace
