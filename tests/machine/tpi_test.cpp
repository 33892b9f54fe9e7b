// The 6525 core driven as its owner drives it: every callback is recorded
// with the owner's clock. Checks the port values handed out at each store,
// the CA and CB outputs in their three modes, the interrupt latches with
// mask, AIR and priority, read-modify-write stores and the reset values.

#include "machine/tpi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

enum event_kind { EV_PA, EV_PB, EV_PC, EV_CA, EV_CB, EV_INT, EV_RESET };

struct event {
    event_kind kind;
    int value;
    uint32_t clock;
    bool operator==(const event &o) const { return kind == o.kind && value == o.value && clock == o.clock; }
};

std::ostream &operator<<(std::ostream &os, const event &e)
{
    static const char *const names[] = {"PA", "PB", "PC", "CA", "CB", "INT", "RESET"};
    return os << "{" << names[e.kind] << " " << e.value << " @" << e.clock << "}";
}

constexpr int IRQ_LINE = 7;
constexpr uint32_t T = 100; // the fixture's clock

struct tpi_core : ::testing::Test {
    uint32_t clock = T;
    int32_t rmw = 0;
    tpi_chip chip{};
    std::vector<event> events;
    uint8_t pins[3] = {0x12, 0x34, 0x56}; // what read_pa, read_pb, read_pc return

    static tpi_core *self(tpi_chip *c) { return static_cast<tpi_core *>(c->owner_data); }
    void record(event_kind kind, int value) { events.push_back({kind, value, clock}); }

    void SetUp() override
    {
        chip.owner_data = this;
        chip.int_data = this;
        chip.irq_line = IRQ_LINE;
        chip.clk_ptr = &clock;
        chip.rmw_flag = &rmw;
        chip.log = LOG_SILENT;
        std::strcpy(chip.name, "TPI");
        chip.store_pa = [](tpi_chip *c, uint8_t v) { self(c)->record(EV_PA, v); };
        chip.store_pb = [](tpi_chip *c, uint8_t v) { self(c)->record(EV_PB, v); };
        chip.store_pc = [](tpi_chip *c, uint8_t v) { self(c)->record(EV_PC, v); };
        chip.read_pa = [](tpi_chip *c) { return self(c)->pins[0]; };
        chip.read_pb = [](tpi_chip *c) { return self(c)->pins[1]; };
        chip.read_pc = [](tpi_chip *c) { return self(c)->pins[2]; };
        chip.on_reset = [](tpi_chip *c) { self(c)->record(EV_RESET, 0); };
        chip.set_ca = [](tpi_chip *c, int level) { self(c)->record(EV_CA, level); };
        chip.set_cb = [](tpi_chip *c, int level) { self(c)->record(EV_CB, level); };
        chip.set_int = [](void *d, int v) { static_cast<tpi_core *>(d)->record(EV_INT, v); };
        tpi_reset(&chip);
        events.clear();
    }

    void write(uint8_t reg, uint8_t v) { tpi_write_register(&chip, reg, v); }
    uint8_t read(uint8_t reg) { return tpi_read_register(&chip, reg); }
    std::vector<event> take()
    {
        std::vector<event> e;
        e.swap(events);
        return e;
    }
    std::vector<event> of(event_kind kind) const
    {
        std::vector<event> e;
        for (const event &x : events)
            if (x.kind == kind)
                e.push_back(x);
        return e;
    }
};

TEST_F(tpi_core, ResetClearsEveryRegisterAndDropsLines)
{
    write(TPI_CR, 0xd0); // CB manual high, CA pulse: both outputs high
    for (uint8_t r : {TPI_PRA, TPI_PRB, TPI_PRC, TPI_DDRA, TPI_DDRB, TPI_DDRC})
        write(r, 0xa5);
    chip.irq_stack = 0x1f;
    chip.regs[TPI_AIR] = 0x10;
    events.clear();

    tpi_reset(&chip);

    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, 0, T}, {EV_CA, 0, T}, {EV_CB, 0, T}, {EV_RESET, 0, T}}));
    for (int r = 0; r < 8; r++)
        EXPECT_EQ(chip.regs[r], 0) << "register " << r;
    EXPECT_EQ(chip.irq_previous, 0xff);
    EXPECT_EQ(chip.irq_stack, 0);
    EXPECT_EQ(chip.old_pa, 0xff);
    EXPECT_EQ(chip.old_pb, 0xff);
    EXPECT_EQ(chip.old_pc, 0xff);
    EXPECT_EQ(chip.ca_state, 0);
    EXPECT_EQ(chip.cb_state, 0);
}

// Each store hands the owner PR | ~DDR, also when nothing changed; only
// the low three address bits select the register.
TEST_F(tpi_core, PortStoresHandOutOutputsOrInputsHigh)
{
    struct step {
        uint16_t address;
        uint8_t value;
        event_kind kind;
        int out;
    };
    write(TPI_CR, 0x80); // CB manual low: only port events below
    events.clear();
    const step steps[] = {
        {TPI_PRA, 0x0f, EV_PA, 0xff},         // all inputs: every pin high
        {TPI_DDRA, 0xf0, EV_PA, 0x0f},        // outputs 7-4 low, inputs high
        {TPI_DDRA, 0xf0, EV_PA, 0x0f},        // unchanged, reported again
        {0xdf08 + TPI_PRA, 0xa0, EV_PA, 0xaf}, // address folded onto PRA
        {TPI_DDRB, 0xff, EV_PB, 0x00},
        {TPI_PRB, 0x5a, EV_PB, 0x5a},
        {TPI_PRB, 0x5a, EV_PB, 0x5a},
        {TPI_PRC, 0x01, EV_PC, 0xff},
        {0xdff8 + TPI_DDRC, 0x0f, EV_PC, 0xf1},
    };
    for (const step &s : steps) {
        tpi_write_register(&chip, s.address, s.value);
        EXPECT_EQ(take(), (std::vector<event>{{s.kind, s.out, T}})) << "store $" << std::hex << s.address;
    }
    EXPECT_EQ(chip.old_pa, 0xaf);
    EXPECT_EQ(chip.old_pb, 0x5a);
    EXPECT_EQ(chip.old_pc, 0xf1);
}

TEST_F(tpi_core, ReadsReturnPinsOrStoredBytes)
{
    write(TPI_DDRA, 0x11);
    write(TPI_DDRB, 0x22);
    write(TPI_DDRC, 0x33);
    write(TPI_CR, 0xa4);
    struct {
        uint16_t address;
        uint8_t expected;
    } const cases[] = {
        {TPI_PRA, 0x12},  {TPI_PRB, 0x34}, {TPI_PRC, 0x56}, {TPI_DDRA, 0x11},
        {TPI_DDRB, 0x22}, {TPI_DDRC, 0x33}, {TPI_CR, 0xa4}, {0xdf0b, 0x11},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(read(c.address), c.expected) << "read $" << std::hex << c.address;
        EXPECT_EQ(chip.last_read, c.expected);
    }
}

// CB: what a CR store drives, then what each PRB and DDRB store drives.
// PRB reads leave CB alone in every mode.
TEST_F(tpi_core, CbFollowsItsModeOnPortBStores)
{
    struct {
        uint8_t cr;
        std::vector<int> on_cr;
        std::vector<int> on_store;
    } const cases[] = {
        {0x00, {}, {0}},       // handshake: low at each store
        {0x40, {1}, {0, 1}},   // pulse: low, then high again at once
        {0x80, {0}, {}},       // manual low
        {0xc0, {0x40}, {}},    // manual high: stays high
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "CR $" << std::hex << int(c.cr));
        events.clear();
        write(TPI_CR, c.cr);
        std::vector<event> want;
        for (int l : c.on_cr)
            want.push_back({EV_CB, l, T});
        EXPECT_EQ(of(EV_CB), want);
        for (uint8_t reg : {TPI_PRB, TPI_DDRB}) {
            events.clear();
            write(reg, 0x00);
            want.clear();
            for (int l : c.on_store)
                want.push_back({EV_CB, l, T});
            EXPECT_EQ(of(EV_CB), want) << "store to register " << int(reg);
            EXPECT_TRUE(of(EV_CA).empty());
        }
        events.clear();
        read(TPI_PRB);
        EXPECT_TRUE(events.empty());
    }
}

// CA: what a CR store drives, then what each PRA read drives. PRA stores
// leave CA alone in every mode.
TEST_F(tpi_core, CaFollowsItsModeOnPortAReads)
{
    struct {
        uint8_t cr;
        std::vector<int> on_cr;
        std::vector<int> on_read;
    } const cases[] = {
        {0x00, {}, {0}},     // handshake: low at each read
        {0x10, {1}, {0, 1}}, // pulse
        {0x20, {0}, {}},     // manual low: reads do not touch it
        {0x30, {0x10}, {}},  // manual high
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "CR $" << std::hex << int(c.cr));
        events.clear();
        write(TPI_CR, c.cr);
        std::vector<event> want;
        for (int l : c.on_cr)
            want.push_back({EV_CA, l, T});
        EXPECT_EQ(events, want);
        events.clear();
        EXPECT_EQ(read(TPI_PRA), 0x12);
        want.clear();
        for (int l : c.on_read)
            want.push_back({EV_CA, l, T});
        EXPECT_EQ(events, want);
        events.clear();
        write(TPI_PRA, 0);
        EXPECT_TRUE(of(EV_CA).empty());
    }
}

TEST_F(tpi_core, InterruptModeWithoutPriority)
{
    write(TPI_CR, TPI_CR_MC);
    write(TPI_PRC, 0x03);
    EXPECT_TRUE(events.empty()) << "latch stores are no port output";
    write(TPI_DDRC, 0x02);
    EXPECT_EQ(chip.regs[TPI_AIR], 0x02);
    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, IRQ_LINE, T}}));
    EXPECT_EQ(read(TPI_PRC), 0xe3);

    EXPECT_EQ(read(TPI_AIR), 0x02);
    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, 0, T}}));
    EXPECT_EQ(chip.regs[TPI_AIR], 0);
    EXPECT_EQ(read(TPI_PRC), 0xc1) << "latch 0 stays, not enabled";
    EXPECT_EQ(read(TPI_AIR), 0x00);
}

// Without priority the first enabled latch is active; an AIR read makes
// all the pending ones active at once and keeps the line asserted.
TEST_F(tpi_core, PendingInterruptsBecomeActiveAfterAcknowledge)
{
    write(TPI_CR, TPI_CR_MC);
    write(TPI_PRC, 0x06);
    write(TPI_DDRC, 0x1f);
    EXPECT_EQ(chip.regs[TPI_AIR], 0x04);
    EXPECT_EQ(chip.irq_stack, 0x06);
    events.clear();

    EXPECT_EQ(read(TPI_AIR), 0x04);
    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, IRQ_LINE, T}}));
    EXPECT_EQ(chip.irq_stack, 0);
    EXPECT_EQ(read(TPI_AIR), 0x02);
    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, 0, T}}));
    EXPECT_EQ(read(TPI_PRC), 0xc0);
}

TEST_F(tpi_core, InterruptModeWithPriority)
{
    write(TPI_CR, TPI_CR_MC | TPI_CR_IP);
    write(TPI_PRC, 0x05);
    write(TPI_DDRC, 0x05);
    EXPECT_EQ(chip.regs[TPI_AIR], 0x04);
    events.clear();

    EXPECT_EQ(read(TPI_AIR), 0x04);
    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, 0, T}}));
    EXPECT_EQ(read(TPI_PRC), 0xc1);

    write(TPI_AIR, 0x99); // the byte itself is not stored
    EXPECT_EQ(chip.regs[TPI_AIR], 0x01);
    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, IRQ_LINE, T}}));
    EXPECT_EQ(read(TPI_PRC), 0xe1);
    EXPECT_EQ(read(TPI_AIR), 0x01);
    EXPECT_EQ(read(TPI_PRC), 0xc0);
    take();
    write(TPI_AIR, 0);
    EXPECT_EQ(take(), (std::vector<event>{{EV_INT, 0, T}})) << "nothing pending";
}

// A higher interrupt pre-empts the active one; a lower one only waits.
// Latched but masked interrupts raise nothing.
TEST_F(tpi_core, LatchBitsPreemptByPriority)
{
    write(TPI_CR, TPI_CR_MC | TPI_CR_IP);
    write(TPI_DDRC, 0x0b);
    struct {
        uint8_t bit;
        uint8_t air;
        bool asserts;
    } const steps[] = {
        {0x04, 0x00, false}, // not enabled
        {0x02, 0x00, false}, // enabled, but below the latched 4
        {0x08, 0x08, true},  // above everything latched
        {0x01, 0x08, false},
    };
    for (const auto &s : steps) {
        events.clear();
        tpi_set_latch_bit(&chip, s.bit);
        EXPECT_EQ(chip.regs[TPI_AIR], s.air) << "bit " << int(s.bit);
        EXPECT_EQ(of(EV_INT).size(), s.asserts ? 1u : 0u) << "bit " << int(s.bit);
    }
    EXPECT_EQ(chip.regs[TPI_PRC], 0x0f);
    EXPECT_EQ(chip.irq_stack, 0x0b);

    EXPECT_EQ(read(TPI_AIR), 0x08);
    write(TPI_AIR, 0);
    EXPECT_EQ(read(TPI_AIR), 0x02);
    write(TPI_AIR, 0);
    EXPECT_EQ(read(TPI_AIR), 0x01);
    EXPECT_EQ(chip.irq_stack, 0);
    EXPECT_EQ(read(TPI_PRC), 0xc4);
}

// In interrupt mode port C is no port: no store_pc, no read_pc. Leaving
// interrupt mode gives the port back.
TEST_F(tpi_core, InterruptModeTakesPortC)
{
    write(TPI_CR, TPI_CR_MC);
    write(TPI_PRC, 0x00);
    write(TPI_DDRC, 0xff);
    EXPECT_TRUE(of(EV_PC).empty());
    EXPECT_EQ(read(TPI_PRC), 0xc0);
    write(TPI_CR, 0x00);
    EXPECT_EQ(read(TPI_PRC), 0x56);
    events.clear();
    write(TPI_PRC, 0x3c);
    EXPECT_EQ(take(), (std::vector<event>{{EV_PC, 0x3c, T}}));
}

// The processor's unchanged write one cycle early reaches the chip too, and
// CB pulses for both.
TEST_F(tpi_core, ReadModifyWriteStoresTwice)
{
    write(TPI_DDRB, 0xff);
    write(TPI_CR, TPI_CR_CB0);
    EXPECT_EQ(read(TPI_PRB), 0x34);
    events.clear();

    rmw = 1;
    write(TPI_PRB, 0x68);
    EXPECT_EQ(take(), (std::vector<event>{{EV_PB, 0x34, T - 1},
                                           {EV_CB, 0, T - 1},
                                           {EV_CB, 1, T - 1},
                                           {EV_PB, 0x68, T},
                                           {EV_CB, 0, T},
                                           {EV_CB, 1, T}}));
    EXPECT_EQ(rmw, 0);
    EXPECT_EQ(clock, T);
    EXPECT_EQ(chip.regs[TPI_PRB], 0x68);
}

} // namespace
