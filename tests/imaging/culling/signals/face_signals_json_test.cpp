/*
 * Pins the JSON form of FaceSignals in both directions: the exact text that is written, the forms
 * that are accepted on reading, and the error text for each refused form. Writing and reading are
 * not fully symmetrical, since a value that is not finite is written as null and null is refused
 * on reading. Round trips are compared by bits, because an ordinary comparison would miss a lost
 * minus sign on zero.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "imaging/culling/signals/face_signals.hpp"

namespace imaging::culling::signals {
namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// Both halves are joined into one literal by the compiler. Refusal cases also append text to it,
// so it has to remain a complete, valid record.
const std::string k_example =
    R"({"smile_score":0.5,"gaze_at_camera":1.0,"head_yaw_deg":0.0,"head_pitch_deg":0.0,"head_roll_deg":180.0,)"
    R"("mouth_openness":0.0})";

// Bitwise equality: tells -0.0 from 0.0.
bool same_bits(const FaceSignals& a, const FaceSignals& b) {
  // Lists the fields one by one in the same order as the array for b. A new field has to be added
  // to both arrays and to the loop bound of 6, or a difference in it would go unnoticed.
  const float x[] = {a.smile_score, a.gaze_at_camera, a.head_yaw_deg, a.head_pitch_deg, a.head_roll_deg,
                     a.mouth_openness};
  const float y[] = {b.smile_score, b.gaze_at_camera, b.head_yaw_deg, b.head_pitch_deg, b.head_roll_deg,
                     b.mouth_openness};
  for (int i = 0; i < 6; ++i)
    if (std::bit_cast<std::uint32_t>(x[i]) != std::bit_cast<std::uint32_t>(y[i])) return false;
  return true;
}

// Both directions are held against the fixed text, so a matching mistake in writer and reader
// cannot cancel out as it could in a plain round trip.
TEST(FaceSignalsJson, WritesTheExampleRecordAndReadsItBack) {
  const FaceSignals record{0.5f, 1.0f, 0.0f, 0.0f, 180.0f, 0.0f};
  EXPECT_EQ(face_signals_json(record), k_example);
  const auto back = face_signals_from_json(k_example);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(same_bits(*back, record));
}

TEST(FaceSignalsJson, WritesEachValueAsTheShortestTextThatReadsBack) {
  struct Case {
    float value;
    std::string text;
  };
  // Whole numbers keep a ".0", and 16777216 is written in full, not with an exponent. NaN and both
  // infinities become null, as JSON has no number for them.
  const std::vector<Case> cases = {
      {-0.0f, "-0.0"}, {0.1f, "0.1"},     {0.8807971f, "0.8807971"}, {-45.0f, "-45.0"},
      {k_nan, "null"}, {k_inf, "null"},   {-k_inf, "null"},          {16777216.0f, "16777216.0"},
  };
  for (const auto& c : cases) {
    // The prefix {"smile_score": is 15 characters long and the first comma ends the value. For
    // -0.0 the comma is at 19, so 4 characters are cut out.
    const auto text = face_signals_json({c.value, 0, 0, 0, 0, 0});
    EXPECT_EQ(text.substr(15, text.find(',') - 15), c.text) << c.text;
  }
}

TEST(FaceSignalsJson, EveryFiniteValueRoundTripsBitForBit) {
  // Covers the ends of the float range, including the smallest subnormal values, where a writer
  // with too few digits or a reader that rounds twice would change the last bit.
  const std::vector<float> values = {std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::denorm_min(),
                                     -std::numeric_limits<float>::denorm_min(),
                                     1e20f,
                                     -3.4e-12f,
                                     123456792.0f,
                                     0.3f,
                                     -0.0f,
                                     57.29578f};
  for (const float v : values) {
    // The second field gets the opposite sign, so each magnitude is tried as both a positive and a
    // negative number.
    const FaceSignals record{v, -v, v, v, v, v};
    const auto text = face_signals_json(record);
    const auto back = face_signals_from_json(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_TRUE(same_bits(*back, record)) << text;
  }
}

TEST(FaceSignalsJson, ReadsTheAcceptedForms) {
  struct Case {
    std::string name;
    std::string text;
    FaceSignals expected;
  };
  const FaceSignals example{0.5f, 1.0f, 0.0f, 0.0f, 180.0f, 0.0f};
  const std::vector<Case> cases = {
      {"seventh key skipped with any value",
       R"({"smile_score":0.5,"gaze_at_camera":1.0,"extra":{"a":[1,"x",null,true,{}]},"head_yaw_deg":0.0,)"
       R"("head_pitch_deg":0.0,"head_roll_deg":180.0,"mouth_openness":0.0,"z":"\"}"})",
       example},
      {"keys in another order, integers, exponents and whitespace around the value",
       " \t\r\n{\"mouth_openness\":0,\"head_roll_deg\":1.8e2,\"head_pitch_deg\":-0,\"head_yaw_deg\":0E0,"
       "\"gaze_at_camera\":1,\"smile_score\":5e-1}\n ",
       {0.5f, 1.0f, 0.0f, -0.0f, 180.0f, 0.0f}},
      {"whitespace between tokens", "{ \"smile_score\" : 0.5 ,\"gaze_at_camera\":1,\"head_yaw_deg\":0,"
                                    "\"head_pitch_deg\":0,\"head_roll_deg\":180 , \"mouth_openness\":0 }",
       example},
      {"escaped key", R"({"smile\u005fscore":0.5,"gaze_at_camera":1,"head_yaw_deg":0,"head_pitch_deg":0,)"
                      R"("head_roll_deg":180,"mouth_openness":0})",
       example},
      {"array form", "[0.5, 1, 0, 0, 180, 0]", example},
      {"magnitudes beyond double round", "[1e-400,-1e-999999999999,0.25,0,0,0]", {0.0f, -0.0f, 0.25f, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto back = face_signals_from_json(c.text);
    ASSERT_TRUE(back) << c.name << ": " << back.error();
    EXPECT_TRUE(same_bits(*back, c.expected)) << c.name;
  }
}

TEST(FaceSignalsJson, RefusesEverythingElse) {
  // Holds four of the six keys and ends in a comma, so each case supplies the rest of the object
  // and its fault sits at a known place.
  const std::string head = R"({"smile_score":0.5,"gaze_at_camera":1.0,"head_yaw_deg":0.0,"head_pitch_deg":0.0,)";
  struct Case {
    std::string text;
    std::string error;
  };
  // The error names the first fault met from left to right. In 01 the number ends after 0, so the
  // 1 is reported as a missing comma or brace. Too large a number, 1e400, is refused, although
  // 1e-400 is accepted as zero. The value of an unknown key is skipped but still has to be valid
  // JSON, and an array of the wrong length is reported with its real count.
  const std::vector<Case> cases = {
      {head + R"("head_roll_deg":null,"mouth_openness":0.0})", "invalid type: null, expected f32"},
      {head + R"("head_roll_deg":180.0})", "missing field `mouth_openness`"},
      {head + R"("head_roll_deg":180.0,"mouth_openness":0.0,"smile_score":0.5})", "duplicate field `smile_score`"},
      {head + R"("head_roll_deg":"180","mouth_openness":0.0})", "invalid type: string, expected f32"},
      {head + R"("head_roll_deg":true,"mouth_openness":0.0})", "invalid type: boolean, expected f32"},
      {head + R"("head_roll_deg":[180],"mouth_openness":0.0})", "invalid type: sequence, expected f32"},
      {head + R"("head_roll_deg":{},"mouth_openness":0.0})", "invalid type: map, expected f32"},
      {head + R"("head_roll_deg":nul,"mouth_openness":0.0})", "expected value"},
      {head + R"("head_roll_deg":1e400,"mouth_openness":0.0})", "number out of range"},
      {head + R"("head_roll_deg":+1,"mouth_openness":0.0})", "expected value"},
      {head + R"("head_roll_deg":1.,"mouth_openness":0.0})", "invalid number"},
      {head + R"("head_roll_deg":.5,"mouth_openness":0.0})", "expected value"},
      {head + R"("head_roll_deg":01,"mouth_openness":0.0})", "expected `,` or `}`"},
      {head + R"("head_roll_deg":180,"mouth_openness":0.0,})", "key must be a string"},
      {head + R"("head_roll_deg":180,"mouth_openness":0.0,"x":[1,})", "expected value"},
      {head + R"("head_roll_deg":180,"mouth_openness":0.0,"x":"\q"})", "invalid escape"},
      {head + R"("head_roll_deg":180,"mouth_openness":0.0,"x":"\ud800"})", "unexpected end of hex escape"},
      {head + "\"head_roll_deg\":180,\"mouth_openness\":0.0,\"x\":\"\xff\"}", "invalid unicode code point"},
      {head + "\"head_roll_deg\":180,\"mouth_openness\":0.0,\"x\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string"},
      {k_example + "x", "trailing characters"},
      {k_example + " {}", "trailing characters"},
      {head, "EOF while parsing an object"},
      {"", "EOF while parsing a value"},
      {"   ", "EOF while parsing a value"},
      {"null", "invalid type: null, expected struct FaceSignals"},
      {"1.5", "invalid type: number, expected struct FaceSignals"},
      {"[0.5,1,0,0,180]", "invalid length 5, expected struct FaceSignals with 6 elements"},
      {"[0.5,1,0,0,180,0,0]", "invalid length 7, expected struct FaceSignals with 6 elements"},
      {"[]", "invalid length 0, expected struct FaceSignals with 6 elements"},
      {"[0.5,1,0,0,null,0]", "invalid type: null, expected f32"},
      {"{}", "missing field `smile_score`"},
  };
  for (const auto& c : cases) {
    const auto back = face_signals_from_json(c.text);
    // Stops here on an unexpected success, because reading error() from a result that holds a
    // value is not allowed.
    ASSERT_FALSE(back) << c.text;
    EXPECT_EQ(back.error(), c.error) << c.text;
  }
}

TEST(FaceSignalsJson, DeepNestingInAnUnknownValueIsRefusedNotFollowed) {
  // The reader must give up at a depth limit; following 100000 brackets by recursion could exhaust
  // the stack. The object also lacks the six fields, so this message shows that the depth is
  // noticed before the missing keys are.
  const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  const auto back = face_signals_from_json(deep);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), "recursion limit exceeded");
  // The other side of the limit: 100 arrays inside the outer object are still accepted, and the
  // fields after them are read as usual.
  const std::string fits = R"({"x":)" + std::string(100, '[') + std::string(100, ']') +
                           R"(,"smile_score":0,"gaze_at_camera":0,"head_yaw_deg":0,"head_pitch_deg":0,)"
                           R"("head_roll_deg":0,"mouth_openness":0})";
  EXPECT_TRUE(face_signals_from_json(fits));
}

}  // namespace
}  // namespace imaging::culling::signals
