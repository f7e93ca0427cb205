// What the nesting limit costs: helper::parse_json next to nlohmann::json::parse on two
// wide documents, an object of 100,000 small objects (about 1.7 MB, the shape of a large
// device-state file) and an array of 100,000 objects. The limit must cost linear time:
// the reader should stay within twice the plain parse.
#include "bench_summary.h"
#include "json_text.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr int members = 100000;

// {"k0":{"v":0},"k1":{"v":1},...}
std::string object_of_objects()
{
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        text.append(i ? ",\"k" : "\"k").append(std::to_string(i)).append("\":{\"v\":");
        text.append(std::to_string(i % 1000)).append("}");
    }
    return text.append("}");
}

// [{"id":0,"on":true,"name":"n0"},...]
std::string array_of_objects()
{
    std::string text = "[";
    for (int i = 0; i < members; ++i) {
        text.append(i ? ",{\"id\":" : "{\"id\":").append(std::to_string(i)).append(",\"on\":true,\"name\":\"n");
        text.append(std::to_string(i % 97)).append("\"}");
    }
    return text.append("]");
}

const std::string& document(bool object)
{
    static const std::string as_object = object_of_objects();
    static const std::string as_array = array_of_objects();
    return object ? as_object : as_array;
}

void parse_json(benchmark::State& state, bool object)
{
    const std::string& text = document(object);
    for (auto _ : state) {
        nlohmann::json value = helper::parse_json(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void plain_parse(benchmark::State& state, bool object)
{
    const std::string& text = document(object);
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(parse_json, object_of_100k_objects, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_parse, object_of_100k_objects, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse_json, array_of_100k_objects, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plain_parse, array_of_100k_objects, false)->Unit(benchmark::kMillisecond);

// The console table, then each document's reader time over its plain parse (the fastest
// repetition of each, the one least disturbed on a shared machine).
class ratio_reporter : public kvr_bench::fastest_runs_reporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* doc : {"object_of_100k_objects", "array_of_100k_objects"}) {
            const auto ours = ms_.find(std::string("parse_json/") + doc);
            const auto plain = ms_.find(std::string("plain_parse/") + doc);
            if (ours != ms_.end() && plain != ms_.end() && plain->second > 0) {
                std::printf("%s: parse_json %.2f ms, plain parse %.2f ms, ratio %.2f (target <= 2)\n", doc,
                            ours->second, plain->second, ours->second / plain->second);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("documents: object %zu bytes, array %zu bytes\n", document(true).size(), document(false).size());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
