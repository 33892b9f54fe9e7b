// orbel_filter.h - the Orbel engine's filter and the board's output stage.
//
// Models: the SID's state-variable filter as a two-integrator loop in fixed
// point (high-, band- and low-pass taken together, any of them mixed with
// the unfiltered voices), the routing of the three voices and the external
// input, the voice-3 switch-off, resonance as 1/Q, the master volume with
// the mixer's DC offset; the cutoff register mapped to Hz through a table
// per chip model, spline-fitted to measured curve points (the 6581's curve
// with its break at register value 1024). After it, the output stage of the
// board: a fixed low-pass and a DC-blocking high-pass.
// Arithmetic is fixed point; products that can leave 32 bits at full level
// with high resonance are taken in 64 bits.
// Reference: MOS 6581 SID data sheet (filter section); MOS 8580 data sheet.
#pragma once

#include <cstdint>

constexpr int ORBEL_FILTER_W0_ONE_CYCLE_MAX = 105414;
constexpr int ORBEL_FILTER_W0_EIGHT_CYCLES_MAX = 26353;

constexpr uint8_t ORBEL_MODE_LP = 1, ORBEL_MODE_BP = 2, ORBEL_MODE_HP = 4;
constexpr uint8_t ORBEL_ROUTE_EXT = 8;

struct orbel_curve_point {
    int x, y;
};

// Fills table[x] along a spline through points[0..count-1]; a repeated
// point ends or breaks the curve.
void orbel_spline_fill(const orbel_curve_point *points, int count, int *table);

struct OrbelFilter {
    int enabled;
    int fc, resonance, routing, voice3_off, mode, volume;
    int mixer_dc;
    int Vhp, Vbp, Vlp, Vnf;
    int w0, w0_one_cycle, w0_eight_cycles;
    int q_1024; // 1024/Q
    const int *table; // the model's cutoff in Hz by register value
    const orbel_curve_point *points;
    int point_count;

    OrbelFilter();
    void set_model(int model);
    void reset(void);
    void write_fc_low(uint8_t v);
    void write_fc_high(uint8_t v);
    void write_resonance_routing(uint8_t v);
    void write_mode_volume(uint8_t v);
    void set_w0(void);
    void set_q(void);

    // The filter's input by routing, 0 with the filter off; *nf gets the
    // part that passes it by.
    int split(int in1, int in2, int in3, int ext, int *nf) const
    {
        if (voice3_off && !(routing & 4))
            in3 = 0;
        in1 >>= 7;
        in2 >>= 7;
        in3 >>= 7;
        ext >>= 7;
        if (!enabled) {
            *nf = in1 + in2 + in3 + ext;
            return 0;
        }
        int vi = 0, unfiltered = 0;
        (routing & 1 ? vi : unfiltered) += in1;
        (routing & 2 ? vi : unfiltered) += in2;
        (routing & 4 ? vi : unfiltered) += in3;
        (routing & ORBEL_ROUTE_EXT ? vi : unfiltered) += ext;
        *nf = unfiltered;
        return vi;
    }

    // Splits the inputs by routing; 0 with the filter off.
    int route(int in1, int in2, int in3, int ext)
    {
        int vi = split(in1, in2, in3, ext, &Vnf);
        if (!enabled)
            Vhp = Vbp = Vlp = 0;
        return vi;
    }

    // Whether run() with these inputs leaves every value as it is, for a
    // run of any length: a piece of fewer than 8 cycles moves the
    // integrators no more than one of 8 (a product whose shift gives 0 at
    // the larger gain gives 0 at the smaller).
    bool at_rest(int in1, int in2, int in3, int ext) const
    {
        int nf;
        int vi = split(in1, in2, in3, ext, &nf);
        if (nf != Vnf)
            return false;
        if (!enabled)
            return Vhp == 0 && Vbp == 0 && Vlp == 0;
        int64_t w = (static_cast<int64_t>(w0_eight_cycles) * 8) >> 6;
        return ((w * Vhp) >> 14) == 0 && ((w * Vbp) >> 14) == 0
               && Vhp == static_cast<int>((static_cast<int64_t>(Vbp) * q_1024) >> 10) - Vlp - vi;
    }

    void step(int in1, int in2, int in3, int ext)
    {
        int vi = route(in1, in2, in3, ext);
        if (!enabled)
            return;
        int dVbp = static_cast<int>((static_cast<int64_t>(w0_one_cycle) * Vhp) >> 20);
        int dVlp = static_cast<int>((static_cast<int64_t>(w0_one_cycle) * Vbp) >> 20);
        Vbp -= dVbp;
        Vlp -= dVlp;
        Vhp = static_cast<int>((static_cast<int64_t>(Vbp) * q_1024) >> 10) - Vlp - vi;
    }

    void run(int n, int in1, int in2, int in3, int ext)
    {
        int vi = route(in1, in2, in3, ext);
        if (!enabled)
            return;
        while (n > 0) {
            int d = n < 8 ? n : 8;
            int64_t w = (static_cast<int64_t>(w0_eight_cycles) * d) >> 6;
            int dVbp = static_cast<int>((w * Vhp) >> 14);
            int dVlp = static_cast<int>((w * Vbp) >> 14);
            Vbp -= dVbp;
            Vlp -= dVlp;
            Vhp = static_cast<int>((static_cast<int64_t>(Vbp) * q_1024) >> 10) - Vlp - vi;
            n -= d;
        }
    }

    int output(void) const
    {
        int vf = Vnf;
        if (enabled) {
            if (mode & ORBEL_MODE_LP)
                vf += Vlp;
            if (mode & ORBEL_MODE_BP)
                vf += Vbp;
            if (mode & ORBEL_MODE_HP)
                vf += Vhp;
        }
        return (vf + mixer_dc) * volume;
    }
};

struct OrbelOutputStage {
    int enabled;
    int mixer_dc;
    int Vlp, Vhp, Vo;
    int w0lp, w0hp;

    OrbelOutputStage();
    void set_model(int model);
    void reset(void) { Vlp = Vhp = Vo = 0; }

    void step(int vi)
    {
        if (!enabled) {
            Vlp = Vhp = 0;
            Vo = vi - mixer_dc;
            return;
        }
        int old_lp = Vlp;
        Vo = Vlp - Vhp;
        Vlp += static_cast<int>(((static_cast<int64_t>(w0lp >> 8)) * (vi - Vlp)) >> 12);
        Vhp += static_cast<int>((static_cast<int64_t>(w0hp) * (old_lp - Vhp)) >> 20);
    }

    void run(int n, int vi)
    {
        if (!enabled) {
            Vlp = Vhp = 0;
            Vo = vi - mixer_dc;
            return;
        }
        while (n > 0) {
            int d = n < 8 ? n : 8;
            int old_lp = Vlp;
            Vo = Vlp - Vhp;
            Vlp += static_cast<int>((((static_cast<int64_t>(w0lp) * d) >> 8) * (vi - Vlp)) >> 12);
            Vhp += static_cast<int>((static_cast<int64_t>(w0hp) * d * (old_lp - Vhp)) >> 20);
            n -= d;
        }
    }

    // As the filter's at_rest(), for this stage's run().
    bool at_rest(int vi) const
    {
        if (!enabled)
            return Vlp == 0 && Vhp == 0 && Vo == vi - mixer_dc;
        return Vo == Vlp - Vhp
               && (((((static_cast<int64_t>(w0lp) * 8) >> 8) * (vi - Vlp)) >> 12) == 0)
               && (((static_cast<int64_t>(w0hp) * 8 * (Vlp - Vhp)) >> 20) == 0);
    }

    int output(void) const { return Vo; }
};
