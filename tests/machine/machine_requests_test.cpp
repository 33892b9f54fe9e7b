// Requests that the rest of the system makes of the machine: the reset request
// and the question after a processor jam.
#include <gtest/gtest.h>

#include <string>

#include "core/raminit.h"
#include "core/resources.h"
#include "core/ui_services.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"

namespace {

int prompt_answer;
std::string prompt_text;

int answer_prompt(const char *text, const char *, int)
{
    prompt_text = text;
    return prompt_answer;
}

// A front end with one window, whose boxes answer prompt_answer.
const ui_services scripted_front_end = {answer_prompt, [] { return 1; }, nullptr};

TEST(jam_question, answers_map_to_the_processor_actions)
{
    ui_services_set(&scripted_front_end);
    const struct {
        int answer; // the box's button
        int action; // 2 hard reset, 3 monitor
    } cases[] = {{UI_ANSWER_YES, 3}, {UI_ANSWER_NO, 2}};
    for (const auto &c : cases) {
        prompt_answer = c.answer;
        EXPECT_EQ(machine_ask_jam_action("   Main CPU: JAM at $%04X   ", 0x1234u), c.action);
    }
    EXPECT_EQ(prompt_text, "   Main CPU: JAM at $1234   \n\nStart monitor?");
    ui_services_set(nullptr);
}

TEST(reset_request, soft_hard_and_unknown_modes)
{
    maincpu_interrupts_create();
    maincpu_interrupts_init();
    resource_store_create("C64");
    raminit_register_resources();
    resource_apply_factory_values();

    mem_main_ram[0] = 0x5a;
    mem_main_ram[64] = 0x5a;
    machine_request_reset(5);
    EXPECT_EQ(maincpu_interrupts->pending, 0u);
    machine_request_reset(0);
    EXPECT_EQ(maincpu_interrupts->pending, static_cast<uint32_t>(IK_RESET));
    EXPECT_EQ(mem_main_ram[0], 0x5a); // a soft reset keeps the RAM

    maincpu_interrupts->pending = 0;
    machine_request_reset(1);
    EXPECT_EQ(maincpu_interrupts->pending, static_cast<uint32_t>(IK_RESET));
    EXPECT_EQ(mem_main_ram[0], 0x00); // power-up pattern: 64 x $00, 64 x $FF
    EXPECT_EQ(mem_main_ram[64], 0xff);

    resource_store_free();
    maincpu_interrupts_free();
}

} // namespace
