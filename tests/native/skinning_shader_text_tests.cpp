// The skinning shaders' texts, assembled and run by a small interpreter of
// the tokens, so that what each shader computes is checked on the host
// before any device sees it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "platform/d3dx_buffer.h"
#include "platform/d3dx_shader.h"
#include "render/skinning_shader_texts.h"

namespace {

using vec4 = std::array<float, 4>;

// Gives an empty vector when there is no text for the count or when the assembler rejects it.
std::vector<uint32_t> assemble_shader(uint32_t influences)
{
    const char* text = skinning_shader_text(influences);
    ID3DXBuffer* buffer = nullptr;
    if (!text || FAILED(D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &buffer, nullptr)))
        return {};
    const uint32_t* tokens = static_cast<const uint32_t*>(buffer->GetBufferPointer());
    // The buffer's size is in bytes and a token takes four. The tokens are copied because the
    // release below may free their memory.
    std::vector<uint32_t> out(tokens, tokens + buffer->GetBufferSize() / 4);
    buffer->Release();
    return out;
}

// One vertex as the declaration delivers it.
struct vertex_input {
    vec4 position{0, 0, 0, 1};
    vec4 weights{0, 0, 0, 1};  // the unread components of a FLOAT1-3 element
    uint8_t index_bytes[4] = {};
    vec4 texcoord{0, 0, 0, 1};
};

struct vertex_output {
    vec4 position{};
    vec4 texcoord{};
    std::map<uint32_t, uint32_t> written;  // (register type << 16 | number) -> mask
    std::vector<uint32_t> usages;          // declared, in order
};

// The two ways the interpreter can turn a float into the address register's integer. For 20.6,
// nearest gives 21 and down gives 20.
enum class address_rounding { nearest, down };

// Runs the shader's tokens for one vertex; constants hold as many registers
// as the test gives (more than a device has, for the address sweep).
vertex_output run(const std::vector<uint32_t>& tokens, const vertex_input& in, const std::vector<vec4>& constants,
                  address_rounding rounding)
{
    vertex_output out;
    std::map<uint32_t, vec4> inputs;
    vec4 temps[12] = {};
    int address = 0;
    // The register type is split across the token: bits 28 to 30 hold its low three bits and bits
    // 11 and 12 its high two. The token 0xC00F0000 gives 4, the position output.
    auto type_of = [](uint32_t t) { return (t >> 28 & 7u) | (t >> 11 & 3u) << 3; };
    auto read = [&](uint32_t t) {
        const uint32_t number = t & 0x7FF;
        vec4 value{};
        switch (type_of(t)) {
        case 0: value = temps[number]; break;
        // Inputs exist only once a declaration has filled them, so reading an undeclared register
        // throws here.
        case 1: value = inputs.at(number); break;
        case 2: {
            // Bit 13 marks relative addressing, which adds the address register to the number: c5
            // with address 21 reads c26. The sum is signed and 64 bits wide so that a negative
            // index is caught as out of range and not wrapped.
            const int64_t index = int64_t(number) + ((t & (1u << 13)) ? address : 0);
            EXPECT_TRUE(index >= 0 && size_t(index) < constants.size()) << "constant " << index;
            if (index >= 0 && size_t(index) < constants.size())
                value = constants[size_t(index)];
            break;
        }
        default: ADD_FAILURE() << "source of type " << type_of(t);
        }
        vec4 swizzled;
        // Each component takes two bits, from bit 16 upwards, that name the source component to
        // copy. The pattern 0xE4 leaves the order as it is, and 0x00 spreads x over all four.
        for (int i = 0; i < 4; ++i)
            swizzled[size_t(i)] = value[t >> (16 + 2 * i) & 3u];
        // Modifier 1 negates, and it is applied after the swizzle.
        if ((t >> 24 & 0xF) == 1)
            for (float& f : swizzled)
                f = -f;
        return swizzled;
    };
    auto write = [&](uint32_t t, const vec4& value) {
        const uint32_t number = t & 0x7FF;
        const uint32_t mask = t >> 16 & 0xF;
        // Masks add up, so a position written one component at a time, with masks 1, 2, 4 and 8,
        // ends as 0xF. The write is noted before the register type is examined, so a write to an
        // unexpected register is recorded too.
        out.written[type_of(t) << 16 | number] |= mask;
        vec4* target = nullptr;
        switch (type_of(t)) {
        case 0: target = &temps[number]; break;
        case 3:
            // The address register is a single integer taken from x, so the masked copy below does
            // not apply to it.
            address = int(rounding == address_rounding::nearest ? std::floor(value[0] + 0.5f) : std::floor(value[0]));
            return;
        case 4: target = &out.position; break;
        case 6: target = number == 0 ? &out.texcoord : nullptr; break;
        }
        if (!target) {
            ADD_FAILURE() << "destination of type " << type_of(t);
            return;
        }
        // Components outside the mask keep their earlier values, which later instructions may rely
        // on.
        for (int i = 0; i < 4; ++i)
            if (mask >> i & 1u)
                (*target)[size_t(i)] = value[size_t(i)];
    };
    // The version token of a vs_1_1 shader must come first.
    EXPECT_EQ(tokens.front(), 0xFFFE0101u);
    size_t at = 1;
    while (at < tokens.size() && tokens[at] != 0x0000FFFFu) {
        const uint32_t op = tokens[at];
        // A declaration has three tokens: the opcode, the usage and the register. It computes
        // nothing but ties one vertex element to the input register that later instructions read.
        if (op == 31) {
            const uint32_t usage = tokens[at + 1] & 0x1F;
            out.usages.push_back(usage);
            const uint32_t reg = tokens[at + 2] & 0x7FF;
            vec4 value{};
            switch (usage) {
            case 0: value = in.position; break;
            case 1: value = in.weights; break;
            // The bytes arrive as fractions of 255 with the first one in z, so an index byte of 7
            // reaches the shader as 7/255 in z. The shader has to undo both the scaling and the
            // order.
            case 2:
                // A D3DCOLOR: byte 0 is blue (z), 1 green (y), 2 red (x), 3 alpha (w).
                value = {in.index_bytes[2] / 255.0f, in.index_bytes[1] / 255.0f, in.index_bytes[0] / 255.0f,
                         in.index_bytes[3] / 255.0f};
                break;
            case 5: value = in.texcoord; break;
            default: ADD_FAILURE() << "usage " << usage;
            }
            inputs[reg] = value;
            at += 3;
            continue;
        }
        // In the instructions handled here the destination is the second token and the first
        // source the third, so this source can be read before the opcode is known.
        const vec4 a = read(tokens[at + 2]);
        vec4 result{};
        // The sum is put in all four components so that the destination's mask can pick any of
        // them.
        auto dot = [&](const vec4& b, int n) {
            float sum = 0;
            for (int i = 0; i < n; ++i)
                sum += a[size_t(i)] * b[size_t(i)];
            return vec4{sum, sum, sum, sum};
        };
        // Counts the tokens of the instruction with its opcode: four with two sources, three for a
        // move with one, five for a multiply-add with three. A wrong count would make the loop
        // take an operand for an opcode.
        size_t length = 4;
        switch (op) {
        case 1: result = a; length = 3; break;
        case 2: { const vec4 b = read(tokens[at + 3]); for (size_t i = 0; i < 4; ++i) result[i] = a[i] + b[i]; break; }
        case 5: { const vec4 b = read(tokens[at + 3]); for (size_t i = 0; i < 4; ++i) result[i] = a[i] * b[i]; break; }
        case 4: {
            const vec4 b = read(tokens[at + 3]);
            const vec4 c = read(tokens[at + 4]);
            for (size_t i = 0; i < 4; ++i)
                result[i] = a[i] * b[i] + c[i];
            length = 5;
            break;
        }
        case 8: result = dot(read(tokens[at + 3]), 3); break;
        case 9: result = dot(read(tokens[at + 3]), 4); break;
        // The length of an unknown instruction is not known either, so the run ends here.
        default: ADD_FAILURE() << "opcode " << op; return out;
        }
        // Writing comes after the sources have been read, so an instruction may use the same
        // register as source and destination.
        write(tokens[at + 1], result);
        at += length;
    }
    EXPECT_EQ(at + 1, tokens.size()) << "END closes the stream";
    return out;
}

// Row-vector maths as the palette and view-projection hold them.
using mat4 = std::array<vec4, 4>;

// The vector is a row, so each result component is its product with one column, and a matrix keeps
// its translation in the fourth row.
vec4 transform(const vec4& v, const mat4& m)
{
    vec4 out{};
    for (size_t c = 0; c < 4; ++c)
        for (size_t r = 0; r < 4; ++r)
            out[c] += v[r] * m[r][c];
    return out;
}

mat4 random_affine(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    mat4 m{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 3; ++c)
            m[r][c] = value(random);
    // The last column is (0, 0, 0, 1), so a point with w 1 keeps it. The palette depends on this,
    // because its registers leave that column out.
    m[3][3] = 1.0f;
    return m;
}

class skinning_shader_texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One register holds the shaders' own numbers, four the view-projection and three each of
        // the 256 palette entries. The highest used is 5 + 3 * 255 + 2 = 772, the last of the 773.
        constants.assign(5 + 3 * 256, vec4{});
        constants[0] = {skinning_shader_c0[0], skinning_shader_c0[1], skinning_shader_c0[2], skinning_shader_c0[3]};
        view_projection = random_affine(random);
        view_projection[0][3] = 0.25f;  // a projective column, so that w is checked too
        // Each register receives a column of the matrix, so a four-part dot product with the
        // vertex gives one output component.
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c)
                constants[1 + r][c] = view_projection[c][r];
        for (uint32_t b = 0; b < 256; ++b)
            set_entry(b, random_affine(random));
    }

    // Stores an entry as the matrix that the expected results use and as the three registers that
    // the shader reads. Changing only one of them would make the two sides disagree.
    void set_entry(uint32_t b, const mat4& m)
    {
        palette[b] = m;
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c)
                constants[5 + 3 * b + r][c] = m[c][r];
    }

    // The blended, projected position of a vertex.
    vec4 expected(const vertex_input& in, uint32_t influences)
    {
        vec4 blended{0, 0, 0, 1};
        float left = 1.0f;
        for (uint32_t i = 0; i < influences; ++i) {
            // The last influence gets what the others leave, and its stored weight is not looked
            // at. With two influences and a first weight of 0.25, the second counts 0.75.
            const float weight = i + 1 < influences ? in.weights[i] : left;
            left -= weight;
            const vec4 p = transform(in.position, palette[in.index_bytes[i]]);
            // Only x, y and z are summed. The blended w stays at the 1 it started with, ready for
            // the projection.
            for (size_t c = 0; c < 3; ++c)
                blended[c] += weight * p[c];
        }
        return transform(blended, view_projection);
    }

    static void expect_near(const vec4& got, const vec4& want, const char* what)
    {
        // The tolerance grows with the expected value: 0.001 around zero and 0.01 around 9. A
        // fixed one would be too strict for large projected coordinates.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-3f * (1.0f + std::fabs(want[i]))) << what << " component " << i;
    }

    // The fixed seed gives each test the same matrices on every run, so a failure can be repeated.
    std::mt19937 random{7};
    std::vector<vec4> constants;
    mat4 view_projection{};
    mat4 palette[256]{};
};

TEST_F(skinning_shader_texts, each_declares_its_inputs_and_writes_only_position_and_texcoord)
{
    for (uint32_t k = 1; k <= 4; ++k) {
        const std::vector<uint32_t> tokens = assemble_shader(k);
        ASSERT_FALSE(tokens.empty()) << k;
        const vertex_output out = run(tokens, vertex_input{}, constants, address_rounding::nearest);
        const std::vector<uint32_t> usages =
            k == 1 ? std::vector<uint32_t>{0, 2, 5} : std::vector<uint32_t>{0, 1, 2, 5};
        EXPECT_EQ(out.usages, usages) << k << " influences: no weights for one";
        for (const auto& written : out.written) {
            const uint32_t key = written.first;
            // Temporaries (0) and the address register (3) are working storage. Any other register
            // written must be the position or the first texture coordinate.
            if (key >> 16 != 0 && key >> 16 != 3) {
                EXPECT_TRUE(key == (4u << 16) || key == (6u << 16)) << k << ": writes register " << std::hex << key;
            }
        }
        // Looking up a register that was never written throws, so a missing output also fails the
        // test.
        EXPECT_EQ(out.written.at(4u << 16), 0xFu) << "oPos whole";
        EXPECT_EQ(out.written.at(6u << 16) & 3u, 3u) << "oT0 u and v";
    }
    EXPECT_EQ(skinning_shader_text(0), nullptr);
    EXPECT_EQ(skinning_shader_text(5), nullptr);
}

TEST_F(skinning_shader_texts, index_byte_seven_reads_registers_26_to_28)
{
    mat4 translation{};
    for (size_t i = 0; i < 4; ++i)
        translation[i][i] = 1.0f;
    translation[3] = {10.0f, 20.0f, 30.0f, 1.0f};
    set_entry(7, translation);
    // These checks cover the fixture's own layout: entry 7 begins at register 5 + 3 * 7 = 26, and
    // each of its rows carries one part of the translation in w.
    ASSERT_EQ(constants[26][3], 10.0f);
    ASSERT_EQ(constants[27][3], 20.0f);
    ASSERT_EQ(constants[28][3], 30.0f);
    vertex_input in;
    in.position = {1.0f, 2.0f, 3.0f, 1.0f};
    in.index_bytes[0] = 7;
    in.texcoord = {0.375f, 0.625f, 0.0f, 1.0f};
    const std::vector<uint32_t> tokens = assemble_shader(1);
    for (address_rounding rounding : {address_rounding::nearest, address_rounding::down}) {
        const vertex_output out = run(tokens, in, constants, rounding);
        // The vertex (1, 2, 3) moved by (10, 20, 30) is (11, 22, 33), which then goes through the
        // projection.
        expect_near(out.position, transform({11.0f, 22.0f, 33.0f, 1.0f}, view_projection), "entry 7");
        EXPECT_EQ(out.texcoord[0], 0.375f);
        EXPECT_EQ(out.texcoord[1], 0.625f);
    }
}

TEST_F(skinning_shader_texts, a_quarter_weight_blends_a_quarter_of_entry_byte_0)
{
    vertex_input in;
    in.position = {0.5f, -1.0f, 2.0f, 1.0f};
    // Only the first weight is given for two influences, so the shader must find the 0.75 itself.
    in.weights = {0.25f, 0.0f, 0.0f, 1.0f};
    in.index_bytes[0] = 3;
    in.index_bytes[1] = 9;
    const vec4 a = transform(in.position, palette[3]);
    const vec4 b = transform(in.position, palette[9]);
    // The blend is written out by hand here instead of calling the fixture's helper, so a mistake
    // in that helper cannot hide one in the shader.
    vec4 blended{0, 0, 0, 1};
    for (size_t c = 0; c < 3; ++c)
        blended[c] = 0.25f * a[c] + 0.75f * b[c];
    const vertex_output out = run(assemble_shader(2), in, constants, address_rounding::nearest);
    expect_near(out.position, transform(blended, view_projection), "0.25 x entry 3 + 0.75 x entry 9");
}

TEST_F(skinning_shader_texts, every_count_blends_its_entries_with_the_last_weight_what_is_left)
{
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint32_t k = 1; k <= 4; ++k) {
        const std::vector<uint32_t> tokens = assemble_shader(k);
        for (int trial = 0; trial < 50; ++trial) {
            vertex_input in;
            in.position = {coordinate(random), coordinate(random), coordinate(random), 1.0f};
            float left = 1.0f;
            for (uint32_t i = 0; i + 1 < k; ++i) {
                // Each weight is drawn from what the earlier ones left, so the last cannot be
                // negative by more than rounding. With one influence the loop does not run and the
                // whole weight remains.
                in.weights[i] = std::uniform_real_distribution<float>(0.0f, left)(random);
                left -= in.weights[i];
            }
            for (uint8_t& b : in.index_bytes)
                b = uint8_t(byte(random));
            const vertex_output out = run(tokens, in, constants, address_rounding::nearest);
            expect_near(out.position, expected(in, k), "random vertex");
            // One bad vertex is enough to report; the rest would most likely repeat the same
            // fault.
            if (HasFailure())
                return;
        }
    }
}

TEST_F(skinning_shader_texts, every_index_byte_lands_on_its_own_entry_however_a0_rounds)
{
    const std::vector<uint32_t> tokens = assemble_shader(4);
    vertex_input in;
    in.position = {1.0f, 1.0f, 1.0f, 1.0f};
    // These leave 0.25 for the fourth influence, so a wrong entry in any of the four places moves
    // the result.
    in.weights = {0.125f, 0.25f, 0.375f, 1.0f};
    for (uint32_t b = 0; b < 256; ++b) {
        // Steps of 85 keep the four bytes different: b = 0 gives 0, 85, 170 and 255, and b = 1
        // gives 1, 86, 171 and 0. Over the sweep each place takes all 256 values.
        for (int i = 0; i < 4; ++i)
            in.index_bytes[i] = uint8_t((b + 85u * uint32_t(i)) & 0xFF);
        // A byte divided by 255 and scaled back may land just under a whole number. Rounding down
        // would then pick the register before the right one unless the shader leaves a margin, so
        // both ways are run.
        for (address_rounding rounding : {address_rounding::nearest, address_rounding::down}) {
            const vertex_output out = run(tokens, in, constants, rounding);
            expect_near(out.position, expected(in, 4), "index sweep");
        }
        if (HasFailure())
            return;
    }
}

}  // namespace
