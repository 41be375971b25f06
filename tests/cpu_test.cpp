// The start of each DOS program on the processors older than a 386, which
// DOSBox does not emulate: a small interpreter of the few 8086 instructions
// that the check of the processor is made of, with the FLAGS register of
// each processor as it behaves in real mode. Bits 12-15 of FLAGS stay set
// on an 8086 and clear on a 286; a 386 keeps what is written to 12-14.

#include "workdir.h"

#include <cstdint>
#include <vector>

namespace {

enum class cpu { i8086, i286, i386 };

struct start {
    std::string out, err;
    int status = -1;        // as the program ended through DOS, or -1
    std::string stopped_at; // the instruction not modelled that it went on to
};

start run_start(const std::string &image, cpu model)
{
    std::vector<std::uint8_t> memory(0x10000);
    std::copy(image.begin(), image.end(), memory.begin() + 0x100);
    std::uint16_t ip = 0x100, sp = 0xFFFE, flags = 0x0202;
    std::uint16_t reg[8] = {}; // ax, cx, dx, bx, sp, bp, si, di, as the 8086 numbers them
    std::uint16_t &ax = reg[0], &bx = reg[3], &cx = reg[1], &dx = reg[2];
    const std::uint16_t zf = 0x40;

    auto fetch8 = [&] { return memory[ip++]; };
    auto fetch16 = [&] {
        const std::uint16_t low = fetch8();
        return static_cast<std::uint16_t>(low | fetch8() << 8);
    };
    auto push = [&](std::uint16_t v) {
        sp -= 2;
        memory[sp] = v & 0xFF;
        memory[sp + 1] = v >> 8;
    };
    auto pop = [&] {
        const std::uint16_t v = memory[sp] | memory[sp + 1] << 8;
        sp += 2;
        return v;
    };
    auto set_zero = [&](bool zero) { flags = zero ? flags | zf : flags & ~zf; };

    start s;
    for (int steps = 0; steps < 1000; ++steps) {
        const std::uint16_t at = ip;
        const std::uint8_t op = fetch8();
        if (op == 0x9C) {
            push(flags);
        } else if (op == 0x9D) {
            const std::uint16_t v = pop();
            flags = model == cpu::i8086 ? v | 0xF000 : model == cpu::i286 ? v & 0x0FFF : v & 0x7FFF;
        } else if (op == 0x50) {
            push(ax);
        } else if (op == 0x58) {
            ax = pop();
        } else if (op == 0x25) {
            ax &= fetch16();
            set_zero(ax == 0);
        } else if (op == 0x3D) {
            set_zero(ax == fetch16());
        } else if (op == 0xA9) {
            set_zero((ax & fetch16()) == 0);
        } else if (op == 0x74) {
            const auto offset = static_cast<std::int8_t>(fetch8());
            if (flags & zf)
                ip = static_cast<std::uint16_t>(ip + offset);
        } else if (op >= 0xB8 && op <= 0xBF) {
            reg[op - 0xB8] = fetch16();
        } else if (op == 0xB4) {
            ax = static_cast<std::uint16_t>((ax & 0xFF) | fetch8() << 8);
        } else if (op == 0xCD && memory[ip] == 0x21) {
            ++ip;
            if (ax >> 8 == 0x4C) {
                s.status = ax & 0xFF;
                return s;
            }
            if (ax >> 8 != 0x40 || (bx != 1 && bx != 2)) {
                s.stopped_at = "DOS call " + std::to_string(ax >> 8) + " at " + std::to_string(at);
                return s;
            }
            (bx == 1 ? s.out : s.err).append(memory.begin() + dx, memory.begin() + dx + cx);
        } else {
            s.stopped_at = "opcode " + std::to_string(op) + " at " + std::to_string(at);
            return s;
        }
    }
    s.stopped_at = "a loop";
    return s;
}

class Start : public testing::TestWithParam<const char *> {
protected:
    const std::string image = read_file(fs::path(TOOLS_DIR) / GetParam());
};

TEST_P(Start, TurnsAwayProcessorsOlderThanA386)
{
    for (cpu model : {cpu::i8086, cpu::i286}) {
        SCOPED_TRACE(model == cpu::i8086 ? "8086" : "286");
        const start s = run_start(image, model);
        EXPECT_EQ(s.stopped_at, "");
        EXPECT_EQ(s.err, "This program needs a 386 or later.\r\n");
        EXPECT_EQ(s.out, "");
        EXPECT_EQ(s.status, 255);
    }
}

TEST_P(Start, LetsA386GoOnToTheProgram)
{
    const start s = run_start(image, cpu::i386);
    EXPECT_NE(s.stopped_at, "");
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, -1);
}

INSTANTIATE_TEST_SUITE_P(Both, Start, testing::Values("KIVOSND.COM", "KIVO2SND.COM"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

} // namespace
