// The model check driven by libFuzzer: the input's bytes choose the
// operations and their arguments; any difference from the model aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../model/ModelCheck.h"

namespace {

class FuzzChooser : public BexoModel::Chooser {
public:
    FuzzChooser(const std::uint8_t* data, std::size_t size) : _input(data, size) {}
    std::uint32_t Below(std::uint32_t n) override {
        return _input.ConsumeIntegralInRange<std::uint32_t>(0, n - 1);
    }
    std::int32_t AnyInt() override { return _input.ConsumeIntegral<std::int32_t>(); }
    bool Exhausted() { return _input.remaining_bytes() == 0; }

private:
    FuzzedDataProvider _input;
};

// Bounds each input, so that one input cannot run for long.
constexpr int MaxSteps = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzChooser chooser(data, size);
    BexoModel::ModelCheck check;
    std::string history;
    for (int step = 0; step < MaxSteps && !chooser.Exhausted(); ++step) {
        const BexoModel::Operation op = BexoModel::NextOperation(chooser, check.model());
        history += "  " + std::to_string(step) + ": " + BexoModel::Describe(op) + "\n";
        const std::string diff = check.Step(op);
        if (!diff.empty()) {
            std::fprintf(stderr, "model check failed at step %d %s\n%soperations:\n%s", step,
                         BexoModel::Describe(op).c_str(), diff.c_str(), history.c_str());
            std::abort();
        }
    }
    return 0;
}
