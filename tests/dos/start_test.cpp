// The start of each DOS program where no machine of the suite can take it:
// on processors older than a 386, which DOSBox does not emulate, and in a
// block of memory too small for the program, which DOSBox does not give.
// It runs in a small interpreter of the few 8086 instructions that the
// start-up's checks are made of, with no emulator. The interpreter's FLAGS
// register behaves as each processor's does in real mode: bits 12-15 stay
// set on an 8086 and clear on a 286, and a 386 keeps what is written to
// bits 12-14.

#include "programs.h"

#include <cstdint>
#include <vector>

namespace {

enum class cpu { i8086, i286, i386 };

struct start {
    std::string out, err;
    int status = -1;           // as the program ended through DOS, or -1
    std::string stopped_at;    // the first instruction that is not modelled
    std::uint16_t stop_ip = 0; // and where it is
    int writes = 0;            // to memory, the stack included, before that
};

// Runs the start of `image` on `model`. `block` is the paragraphs that DOS
// gave the program, from its PSP on. SP starts where DOSBox puts it, at the
// top of the segment.
start run_start(const std::string &image, cpu model, std::uint16_t block = 0x1000)
{
    const std::uint16_t cs = 0x1000;
    std::vector<std::uint8_t> memory(0x10000);
    std::copy(image.begin(), image.end(), memory.begin() + 0x100);
    memory[2] = static_cast<std::uint8_t>(cs + block);
    memory[3] = static_cast<std::uint8_t>((cs + block) >> 8);
    std::uint16_t ip = 0x100, flags = 0x0202;
    std::uint16_t reg[8] = {}; // ax, cx, dx, bx, sp, bp, si, di, as the 8086 numbers them
    std::uint16_t &ax = reg[0], &bx = reg[3], &cx = reg[1], &dx = reg[2], &sp = reg[4];
    sp = 0xFFFE;
    const std::uint16_t cf = 0x01, zf = 0x40;

    start s;
    auto fetch8 = [&] { return memory[ip++]; };
    auto fetch16 = [&] {
        const std::uint16_t low = fetch8();
        return static_cast<std::uint16_t>(low | fetch8() << 8);
    };
    auto push = [&](std::uint16_t v) {
        sp -= 2;
        memory[sp] = v & 0xFF;
        memory[sp + 1] = v >> 8;
        ++s.writes;
    };
    auto pop = [&] {
        const std::uint16_t v = memory[sp] | memory[sp + 1] << 8;
        sp += 2;
        return v;
    };
    auto set_zero = [&](bool zero) { flags = zero ? flags | zf : flags & ~zf; };
    auto compare = [&](std::uint16_t a, std::uint16_t b) {
        set_zero(a == b);
        flags = a < b ? flags | cf : flags & ~cf;
    };
    auto jump_if = [&](bool taken) {
        const auto offset = static_cast<std::int8_t>(fetch8());
        if (taken)
            ip = static_cast<std::uint16_t>(ip + offset);
    };
    // The register operands of a ModRM byte whose mode is 3.
    auto registers = [&](std::uint8_t modrm) -> std::pair<std::uint16_t &, std::uint16_t &> {
        return {reg[modrm & 7], reg[modrm >> 3 & 7]};
    };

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
            compare(ax, fetch16());
        } else if (op == 0xA9) {
            set_zero((ax & fetch16()) == 0);
        } else if (op == 0x74) {
            jump_if(flags & zf);
        } else if (op == 0x72) {
            jump_if(flags & cf);
        } else if (op == 0x73) {
            jump_if(!(flags & cf));
        } else if (op == 0x77) {
            jump_if(!(flags & (cf | zf)));
        } else if (op == 0xEB) {
            jump_if(true);
        } else if (op == 0x8C && memory[ip] == 0xC8) { // mov %cs, %ax
            ++ip;
            ax = cs;
        } else if (op == 0x8B && memory[ip] == 0x1E) { // mov disp16, %bx
            ++ip;
            const std::uint16_t disp = fetch16();
            bx = static_cast<std::uint16_t>(memory[disp] | memory[disp + 1] << 8);
        } else if ((op == 0x89 || op == 0x29 || op == 0x39) && memory[ip] >> 6 == 3) {
            auto [rm, r] = registers(fetch8());
            if (op == 0x89) {
                rm = r;
            } else {
                compare(rm, r);
                if (op == 0x29)
                    rm = static_cast<std::uint16_t>(rm - r);
            }
        } else if (op == 0x81 && (memory[ip] & 0xF8) == 0xF8) { // cmp $imm16, reg
            std::uint16_t &rm = reg[fetch8() & 7];
            compare(rm, fetch16());
        } else if (op == 0xD3 && (memory[ip] & 0xF8) == 0xE0) { // shl %cl, reg
            std::uint16_t &rm = reg[fetch8() & 7];
            rm = static_cast<std::uint16_t>(rm << (cx & 0x1F));
        } else if (op >= 0x48 && op <= 0x4F) {
            --reg[op - 0x48];
        } else if (op == 0xB1) {
            cx = static_cast<std::uint16_t>((cx & 0xFF00) | fetch8());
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
            s.stop_ip = at;
            return s;
        }
    }
    s.stopped_at = "a loop";
    return s;
}

class Start : public testing::TestWithParam<suite::program> {
protected:
    const std::string image = read_file(suite::programs_dir / program_file(GetParam().name));
};

TEST_P(Start, TurnsAwayProcessorsOlderThanA386)
{
    for (cpu model : {cpu::i8086, cpu::i286}) {
        SCOPED_TRACE(model == cpu::i8086 ? "8086" : "286");
        const start s = run_start(image, model);
        EXPECT_EQ(s.stopped_at, "");
        EXPECT_EQ(s.err, suite::as_printed(GetParam().cpumsg));
        EXPECT_EQ(s.out, "");
        EXPECT_EQ(s.status, GetParam().status_failed);
    }
}

// DOS loads a .COM into whatever block it has free. If the block is too
// small for the program's data and a stack, the start-up says so, on any
// processor, before the program writes to memory at all, to the stack
// included. The DOS calls that report it push FLAGS, CS and IP, which the
// interpreter does not count; by then SP has moved to the top of the
// block, so they land inside it.
TEST_P(Start, TurnsAwayABlockTooSmallBeforeWritingAnything)
{
    const std::uint16_t file_and_psp = static_cast<std::uint16_t>((image.size() + 0x100) / 16);
    for (cpu model : {cpu::i8086, cpu::i386}) {
        for (std::uint16_t block : {file_and_psp, static_cast<std::uint16_t>(file_and_psp + 64)}) {
            SCOPED_TRACE(block);
            const start s = run_start(image, model, block);
            EXPECT_EQ(s.stopped_at, "");
            EXPECT_EQ(s.err, suite::as_printed(GetParam().allocmsg));
            EXPECT_EQ(s.out, "");
            EXPECT_EQ(s.status, GetParam().status_failed);
            EXPECT_EQ(s.writes, 0);
        }
    }
}

// Past its checks, a 386 goes on to where the program proper begins. Its
// first instructions are the first that the interpreter does not model:
// cld, then movzwl %sp, %esp.
TEST_P(Start, LetsA386GoOnToTheProgram)
{
    const start s = run_start(image, cpu::i386);
    EXPECT_EQ(s.stopped_at.rfind("opcode 252 at ", 0), 0u) << s.stopped_at;
    ASSERT_GE(s.stop_ip, 0x100);
    EXPECT_EQ(image.substr(s.stop_ip - 0x100u, 5), std::string("\xFC\x66\x0F\xB7\xE4", 5));
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.status, -1);
    EXPECT_GT(s.writes, 0);
}

// Each case is named as DOS names its program.
INSTANTIATE_TEST_SUITE_P(, Start, testing::ValuesIn(suite::programs),
                         [](const testing::TestParamInfo<suite::program> &info) {
                             const std::string file = program_file(info.param.name);
                             return file.substr(0, file.find('.'));
                         });

} // namespace
