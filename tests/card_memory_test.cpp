// The inspector's sample memory beside the common card sizes: a bank whose
// .dat file is "Test", 0x1A and one 8-bit sample of 600,000 bytes with its 8
// zero bytes, 600,013 bytes: more than a 512 KB card (524,288), within 1 MB.

#include <cstdint>
#include <utility>

#include "bankread/bank_reader.h"
#include "cli_support.h"

using namespace testing_support;

namespace {

class CardMemoryTest : public CliTest {
protected:
    void SetUp() override {
        xibuild::Instrument instrument;
        xibuild::Sample sample;
        sample.data.assign(600000, 1);
        instrument.samples = {sample};
        writeXi("big.xi", instrument);
        writeIni("1 big.xi\r\n");
        const RunResult c = runFenwaro(dir.path(), {"test.ini", "bank"});
        ASSERT_EQ(c.exitCode, 0) << c.output;
    }
    RunResult dump(const std::vector<std::string>& options) {
        std::vector<std::string> args = options;
        args.push_back("bank.fff");
        return runProgram(FENWARO_DUMP_BINARY, dir.path(), args);
    }
};

TEST_F(CardMemoryTest, TextJsonAndReportSayWhichCardsItFits) {
    const RunResult text = dump({});
    EXPECT_NE(text.output.find("\nsample memory: 600,013 bytes, fits a card of 1 MB or more (512 KB is too small)\n"),
              std::string::npos)
        << text.output;
    const RunResult json = dump({"--json"});
    EXPECT_NE(json.output.find("\"sampleMemory\": {\"bytes\": 600013, \"cards\": [{\"size\": 524288, \"fits\": false}, "
                               "{\"size\": 1048576, \"fits\": true}, {\"size\": 2097152, \"fits\": true}, "
                               "{\"size\": 4194304, \"fits\": true}, {\"size\": 8388608, \"fits\": true}, "
                               "{\"size\": 16777216, \"fits\": true}]}"),
              std::string::npos)
        << json.output;
    const RunResult html = dump({"--html"});
    EXPECT_NE(html.output.find("id=\"card-fit\">Sample memory: 600,013 bytes, fits a card of 1 MB or more (512 KB is "
                               "too small)</p>"),
              std::string::npos);
}

// The smallest card that holds the samples, at each edge: 512 KB is 524,288 bytes, 16 MB 16,777,216.
TEST(CardFitText, TheSmallestCardThatHoldsIt) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {100, "100 bytes, fits every card (512 KB or more)"},
        {524288, "524,288 bytes, fits every card (512 KB or more)"},
        {524289, "524,289 bytes, fits a card of 1 MB or more (512 KB is too small)"},
        {8944182, "8,944,182 bytes, fits a card of 16 MB (512 KB to 8 MB are too small)"},
        {16777217, "16,777,217 bytes, more than any card holds (16 MB at most)"},
    };
    for (const auto& [memory, text] : cases) EXPECT_EQ(fenwaro::cardFitText(memory), text) << memory;
}

}  // namespace
