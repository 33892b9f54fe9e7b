// orbel_filter.cpp - the cutoff tables and the filter's register side (see
// orbel_filter.h).

#include "sound/orbel/orbel_filter.h"

#include <cmath>

#include "sound/orbel/orbel_voice.h"

namespace {

// Measured cutoff frequencies (register value, Hz). The 6581's curve
// breaks at 1024, where the upper half starts lower than the lower ended.
constexpr orbel_curve_point orbel_points_6581[] = {
    {0, 220},      {0, 220},      {128, 230},    {256, 250},    {384, 300},    {512, 420},
    {640, 780},    {768, 1600},   {832, 2300},   {896, 3200},   {960, 4300},   {992, 5000},
    {1008, 5400},  {1016, 5700},  {1023, 6000},  {1023, 6000},  {1024, 4600},  {1024, 4600},
    {1032, 4800},  {1056, 5300},  {1088, 6000},  {1120, 6600},  {1152, 7200},  {1280, 9500},
    {1408, 12000}, {1536, 14500}, {1664, 16000}, {1792, 17100}, {1920, 17700}, {2047, 18000},
    {2047, 18000},
};
constexpr orbel_curve_point orbel_points_8580[] = {
    {0, 0},        {0, 0},        {128, 800},    {256, 1600},   {384, 2500},
    {512, 3300},   {640, 4100},   {768, 4800},   {896, 5600},   {1024, 6500},
    {1152, 7500},  {1280, 8400},  {1408, 9200},  {1536, 9800},  {1664, 10500},
    {1792, 11000}, {1920, 11700}, {2047, 12500}, {2047, 12500},
};
constexpr int ORBEL_POINTS_6581 = sizeof orbel_points_6581 / sizeof orbel_points_6581[0];
constexpr int ORBEL_POINTS_8580 = sizeof orbel_points_8580 / sizeof orbel_points_8580[0];

// The cubic through (x1, y1) and (x2, y2) with slopes k1 and k2, plotted at
// every whole x. Each point is evaluated on its own rather than by running
// differences: those drift by a fraction of a hertz over a long segment and
// truncate the curve's measured end points (12500 Hz, 18000 Hz) one low.
constexpr void orbel_spline_segment(double x1, double y1, double x2, double y2, double k1,
                                    double k2, int *table)
{
    double dx = x2 - x1, dy = y2 - y1;
    double a = ((k1 + k2) - 2 * dy / dx) / (dx * dx);
    double b = ((k2 - k1) / dx - 3 * (x1 + x2) * a) / 2;
    double c = k1 - (3 * x1 * a + 2 * b) * x1;
    double d = y1 - ((x1 * a + b) * x1 + c) * x1;
    for (double x = x1; x <= x2; x += 1) {
        double y = ((a * x + b) * x + c) * x + d;
        // The end points are whole numbers that rounding must not cut.
        int value = static_cast<int>(y + 1e-6);
        table[static_cast<int>(x)] = value < 0 ? 0 : value;
    }
}

constexpr void orbel_spline_fill_at(const orbel_curve_point *p, int count, int *table)
{
    for (int i = 0; i + 3 < count; i++) {
        double x0 = p[i].x, y0 = p[i].y, x1 = p[i + 1].x, y1 = p[i + 1].y;
        double x2 = p[i + 2].x, y2 = p[i + 2].y, x3 = p[i + 3].x, y3 = p[i + 3].y;
        if (x1 == x2)
            continue;
        double k1, k2;
        if (x0 == x1 && x2 == x3) {
            k1 = k2 = (y2 - y1) / (x2 - x1);
        } else if (x0 == x1) {
            k2 = (y3 - y1) / (x3 - x1);
            k1 = (3 * (y2 - y1) / (x2 - x1) - k2) / 2;
        } else if (x2 == x3) {
            k1 = (y2 - y0) / (x2 - x0);
            k2 = (3 * (y2 - y1) / (x2 - x1) - k1) / 2;
        } else {
            k1 = (y2 - y0) / (x2 - x0);
            k2 = (y3 - y1) / (x3 - x1);
        }
        orbel_spline_segment(x1, y1, x2, y2, k1, k2, table);
    }
}

// Both models' cutoff tables are fixed numbers, made at build time.
struct orbel_cutoff_tables {
    int of_6581[2048];
    int of_8580[2048];
};

constexpr orbel_cutoff_tables orbel_make_cutoff_tables(void)
{
    orbel_cutoff_tables t{};
    orbel_spline_fill_at(orbel_points_8580, ORBEL_POINTS_8580, t.of_8580);
    orbel_spline_fill_at(orbel_points_6581, ORBEL_POINTS_6581, t.of_6581);
    return t;
}

constexpr orbel_cutoff_tables orbel_cutoffs = orbel_make_cutoff_tables();

} // namespace

void orbel_spline_fill(const orbel_curve_point *p, int count, int *table)
{
    orbel_spline_fill_at(p, count, table);
}

OrbelFilter::OrbelFilter()
{
    enabled = 1;
    fc = resonance = routing = voice3_off = mode = volume = 0;
    Vhp = Vbp = Vlp = Vnf = 0;
    set_model(ORBEL_MODEL_6581);
}

void OrbelFilter::set_model(int model)
{
    if (model == ORBEL_MODEL_8580) {
        mixer_dc = 0;
        table = orbel_cutoffs.of_8580;
        points = orbel_points_8580;
        point_count = ORBEL_POINTS_8580;
    } else {
        mixer_dc = -454;
        table = orbel_cutoffs.of_6581;
        points = orbel_points_6581;
        point_count = ORBEL_POINTS_6581;
    }
    set_w0();
    set_q();
}

void OrbelFilter::reset(void)
{
    fc = resonance = routing = voice3_off = mode = volume = 0;
    Vhp = Vbp = Vlp = Vnf = 0;
    set_w0();
    set_q();
}

// The cutoff in Hz as a per-cycle integrator gain in 2^-20 units at 1 MHz.
// The ceilings keep the loop stable, tighter for runs of up to 8 cycles.
void OrbelFilter::set_w0(void)
{
    w0 = static_cast<int>(table[fc] * 2 * M_PI * 1.048576);
    w0_one_cycle = w0 < ORBEL_FILTER_W0_ONE_CYCLE_MAX ? w0 : ORBEL_FILTER_W0_ONE_CYCLE_MAX;
    w0_eight_cycles = w0 < ORBEL_FILTER_W0_EIGHT_CYCLES_MAX ? w0 : ORBEL_FILTER_W0_EIGHT_CYCLES_MAX;
}

void OrbelFilter::set_q(void)
{
    q_1024 = static_cast<int>(1024.0 / (0.707 + resonance / 15.0));
}

void OrbelFilter::write_fc_low(uint8_t v)
{
    fc = (fc & 0x7f8) | (v & 7);
    set_w0();
}

void OrbelFilter::write_fc_high(uint8_t v)
{
    fc = ((v * 8) & 0x7f8) | (fc & 7);
    set_w0();
}

void OrbelFilter::write_resonance_routing(uint8_t v)
{
    resonance = v >> 4;
    routing = v & 15;
    set_q();
}

void OrbelFilter::write_mode_volume(uint8_t v)
{
    voice3_off = v & 0x80;
    mode = (v >> 4) & 7;
    volume = v & 15;
}

OrbelOutputStage::OrbelOutputStage()
{
    enabled = 1;
    Vlp = Vhp = Vo = 0;
    w0lp = 104858;
    w0hp = 105;
    set_model(ORBEL_MODEL_6581);
}

void OrbelOutputStage::set_model(int model)
{
    mixer_dc = model == ORBEL_MODEL_8580 ? 0 : 280065;
}
