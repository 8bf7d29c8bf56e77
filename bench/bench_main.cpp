// The benchmarks' entry point: Google Benchmark's own, except that a run in which any
// benchmark could not set up (it reported an error) ends with a failure, so that a broken
// benchmark cannot pass for a run that went well.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The reporter the command line chose, with a count of the runs that ended in an error.
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred) {
                errors_++;
                failed_.push_back(run.benchmark_name() + ": " + run.error_message);
            }
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }

    int errors() const { return errors_; }
    const std::vector<std::string>& failed() const { return failed_; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> shown_;
    int errors_ = 0;
    std::vector<std::string> failed_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.errors()) {
        fprintf(stderr, "kovra_bench: %d benchmark run(s) could not set up:\n", reporter.errors());
        for (const std::string& line : reporter.failed())
            fprintf(stderr, "  %s\n", line.c_str());
        return 1;
    }
    return 0;
}
