// Random sequences of every operation, valid and bad arguments alike, on a
// real ring buffer and on the model; each step must agree in result, bytes,
// logged lines and notify event.
//
// Each sequence has its own seed. A failure prints it; replay it alone with
//   BEXO_MODEL_SEED=<seed> ringbuffer_model_tests
// BEXO_MODEL_SEQUENCES and BEXO_MODEL_STEPS change how much is run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "ModelCheck.h"

namespace BexoModel {
namespace {

class RandomChooser : public Chooser {
public:
    explicit RandomChooser(std::uint64_t seed) : _random(seed) {}
    std::uint32_t Below(std::uint32_t n) override {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(_random);
    }
    std::int32_t AnyInt() override {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(_random()));
    }

private:
    std::mt19937_64 _random;
};

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// Runs one sequence; returns the failure report, or empty.
std::string RunSequence(std::uint64_t seed, std::uint64_t steps) {
    ModelCheck check;
    RandomChooser chooser(seed);
    std::string history;
    for (std::uint64_t step = 0; step < steps; ++step) {
        const Operation op = NextOperation(chooser, check.model());
        history += "  " + std::to_string(step) + ": " + Describe(op) + "\n";
        const std::string diff = check.Step(op);
        if (!diff.empty()) {
            return "seed " + std::to_string(seed) + " failed at step " + std::to_string(step) +
                   " " + Describe(op) + "\n" + diff + "operations:\n" + history +
                   "replay: BEXO_MODEL_SEED=" + std::to_string(seed) + " ringbuffer_model_tests\n";
        }
    }
    return {};
}

TEST(ModelTest, RandomSequencesAgreeWithTheModel) {
    const std::uint64_t steps = EnvNumber("BEXO_MODEL_STEPS", 150);
    if (std::getenv("BEXO_MODEL_SEED") != nullptr) {
        const std::string failure = RunSequence(EnvNumber("BEXO_MODEL_SEED", 0), steps);
        EXPECT_TRUE(failure.empty()) << failure;
        return;
    }
    // A new start each run explores new sequences; the seed of a failing
    // one is printed, so it can be replayed.
    const std::uint64_t base = std::random_device{}() * 1000003ull;
    const std::uint64_t sequences = EnvNumber("BEXO_MODEL_SEQUENCES", 300);
    std::cout << "model: " << sequences << " sequences of " << steps << " steps from seed " << base
              << "\n";
    for (std::uint64_t i = 0; i < sequences; ++i) {
        const std::string failure = RunSequence(base + i, steps);
        ASSERT_TRUE(failure.empty()) << failure;
    }
}

}  // namespace
}  // namespace BexoModel
