// Throughput of the cipher core next to OpenSSL libcrypto doing the same
// work per call (key schedules included, as our interfaces imply), with the
// ratio ours/OpenSSL printed at the end. OpenSSL runs through its EVP
// interface (the test support's oracle), each benchmark on one context kept
// across calls and re-keyed in every call.
#include "crypto/Des.h"
#include "crypto/Sha1.h"
#include "crypto/Sm4.h"
#include "tests/support/OpenSslOracle.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

std::vector<unsigned char> Data(std::size_t size)
{
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(i * 29 + 7);
    return data;
}

void SetBytes(benchmark::State& state, std::size_t perCall)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perCall));
}

// DES, one block, key schedule each call.
void Ours_DesBlock(benchmark::State& state)
{
    unsigned char block[8] = {0x4E, 0x6F, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74};
    for (auto _ : state) {
        DesCryptBlock(block, DES_ENCRYPT, kKey);
        benchmark::DoNotOptimize(block);
    }
    SetBytes(state, 8);
}

// One block of an ECB cipher on OpenSSL, re-keyed each call.
void OpenSslBlock(benchmark::State& state, const char* cipher, std::vector<unsigned char> block)
{
    COracleCipher oracle(cipher);
    for (auto _ : state) {
        oracle.Start(true, kKey);
        oracle.Update(block.data(), block.size(), block.data());
        benchmark::DoNotOptimize(block.data());
    }
    SetBytes(state, block.size());
}

void OpenSsl_DesBlock(benchmark::State& state)
{
    OpenSslBlock(state, "DES-ECB", {0x4E, 0x6F, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74});
}

// Two-key triple DES in CBC mode over one APDU's worth of data.
void Ours_TripleDesCbc224(benchmark::State& state)
{
    std::vector<unsigned char> data = Data(224);
    for (auto _ : state) {
        unsigned char chain[8] = {};
        TripleDesCbc(1, chain, kKey, 224, data.data());
        benchmark::DoNotOptimize(data.data());
    }
    SetBytes(state, 224);
}

void OpenSsl_TripleDesCbc224(benchmark::State& state)
{
    COracleCipher tdes("DES-EDE-CBC");
    std::vector<unsigned char> data = Data(224);
    const unsigned char zeroIv[8] = {};
    for (auto _ : state) {
        tdes.Start(true, kKey, zeroIv);
        tdes.Update(data.data(), 224, data.data());
        benchmark::DoNotOptimize(data.data());
    }
    SetBytes(state, 224);
}

// Retail MAC (ISO/IEC 9797-1 algorithm 3): a BAC-sized and an APDU-sized input.
void Ours_RetailMac(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::vector<unsigned char> data = Data(size);
    unsigned char mac[8];
    for (auto _ : state) {
        DesRetailMac(static_cast<unsigned>(size), data.data(), kKey, mac);
        benchmark::DoNotOptimize(mac);
    }
    SetBytes(state, size);
}

void OpenSsl_RetailMac(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::vector<unsigned char> data = Data(size);
    COracleRetailMac retailMac;
    unsigned char mac[8];
    for (auto _ : state) {
        retailMac.Compute(kKey, data.data(), size, mac);
        benchmark::DoNotOptimize(mac);
    }
    SetBytes(state, size);
}

void Ours_Sha1_1KiB(benchmark::State& state)
{
    const std::vector<unsigned char> data = Data(1024);
    unsigned char digest[20];
    for (auto _ : state) {
        Sha1Digest(data.data(), digest, 1024);
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state, 1024);
}

void OpenSsl_Sha1_1KiB(benchmark::State& state)
{
    const std::vector<unsigned char> data = Data(1024);
    COracleSha1 sha1;
    unsigned char digest[20];
    for (auto _ : state) {
        sha1.Digest(data.data(), 1024, digest);
        benchmark::DoNotOptimize(digest);
    }
    SetBytes(state, 1024);
}

// SM4, one block, key schedule each call.
void Ours_Sm4Block(benchmark::State& state)
{
    unsigned char block[16] = {};
    for (auto _ : state) {
        SM4EncryptBlock(kKey, block, block);
        benchmark::DoNotOptimize(block);
    }
    SetBytes(state, 16);
}

void OpenSsl_Sm4Block(benchmark::State& state)
{
    OpenSslBlock(state, "SM4-ECB", std::vector<unsigned char>(16));
}

BENCHMARK(Ours_DesBlock);
BENCHMARK(OpenSsl_DesBlock);
BENCHMARK(Ours_TripleDesCbc224);
BENCHMARK(OpenSsl_TripleDesCbc224);
BENCHMARK(Ours_RetailMac)->Arg(40)->Arg(232);
BENCHMARK(OpenSsl_RetailMac)->Arg(40)->Arg(232);
BENCHMARK(Ours_Sha1_1KiB);
BENCHMARK(OpenSsl_Sha1_1KiB);
BENCHMARK(Ours_Sm4Block);
BENCHMARK(OpenSsl_Sm4Block);

// Keeps the CPU time per call of every run so that pairs can be compared
// (CPU time, because the build machine is shared and wall time is noisy).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_timePerCall[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }

    void PrintRatios() const
    {
        std::printf("\nThroughput ours/OpenSSL (EVP), CPU time (same work per call):\n");
        for (const auto& [name, ours] : m_timePerCall) {
            if (name.rfind("Ours_", 0) != 0)
                continue;
            const auto peer = m_timePerCall.find("OpenSsl_" + name.substr(5));
            if (peer != m_timePerCall.end() && ours > 0)
                std::printf("  %-22s %5.2f\n", name.substr(5).c_str(), peer->second / ours);
        }
    }

private:
    std::map<std::string, double> m_timePerCall;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
