// Plug-in message framing over a loopback connection, beside a raw send/recv of the same
// bytes (frame head, payload and end marker as one buffer) in the same run: the difference is
// what the five-part framing with its transfer loops costs.
//
// What the profile (perf record) showed: before, the sender made five send calls per frame
// and, with TCP_NODELAY, put five segments on the wire, each waking the reader; the 64-byte
// frame took 5-7x the raw send. Now the five parts leave in one sendmsg (the same bytes),
// and only what that call leaves goes on part by part. What remains: the reader's five recv
// calls per frame, which the raw reader (one recv for many frames) does not make.
#include "core/WTMessage.h"
#include "core/WTSocket.h"

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

using namespace ovk;

namespace {

struct Link
{
    WTLoopbackListener listener;
    WTSocket sender;
    std::unique_ptr<WTSocket> receiver;

    Link()
    {
        listener.Listen(0);
        sender.ConnectLoopback(listener.GetPort());
        receiver = std::make_unique<WTSocket>(listener.Accept());
    }
};

void WaitFor(const std::atomic<int64_t>& counter, int64_t target)
{
    while (counter.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

void BM_Framed(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    Link link;
    std::atomic<int64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        WTMessage m;
        while (!stop) {
            if (WTReceiveMessage(*link.receiver, m))
                received.fetch_add(1, std::memory_order_release);
            else if (!link.receiver->IsConnected())
                break;
        }
    });
    std::vector<uint8_t> payload(size, 0x42);
    const WTMessage message(WTPROTOCOL_EXCLUSIVE, payload.data(), payload.size());
    int64_t sent = 0;
    for (auto _ : state) {
        if (!WTSendMessage(link.sender, message)) {
            state.SkipWithError("send failed");
            break;
        }
        ++sent;
    }
    WaitFor(received, sent);
    stop = true;
    link.sender.Shutdown();
    reader.join();
    state.SetBytesProcessed(sent * static_cast<int64_t>(size + 16));
    state.SetItemsProcessed(sent);
}

void BM_RawSendRecv(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0)) + 16;
    Link link;
    std::atomic<int64_t> receivedBytes{0};
    std::thread reader([&] {
        std::vector<uint8_t> buffer(1 << 20);
        for (;;) {
            const ssize_t k = ::recv(link.receiver->GetFd(), buffer.data(), buffer.size(), 0);
            if (k <= 0)
                break;
            receivedBytes.fetch_add(k, std::memory_order_release);
        }
    });
    std::vector<uint8_t> bytes(size, 0x42);
    int64_t sent = 0;
    for (auto _ : state) {
        size_t done = 0;
        while (done < size) {
            const ssize_t k =
                ::send(link.sender.GetFd(), bytes.data() + done, size - done, MSG_NOSIGNAL);
            if (k <= 0) {
                state.SkipWithError("send failed");
                break;
            }
            done += static_cast<size_t>(k);
        }
        ++sent;
    }
    WaitFor(receivedBytes, sent * static_cast<int64_t>(size));
    link.sender.Shutdown();
    reader.join();
    state.SetBytesProcessed(sent * static_cast<int64_t>(size));
    state.SetItemsProcessed(sent);
}

} // namespace

BENCHMARK(BM_Framed)->Arg(64)->Arg(64 * 1024)->UseRealTime();
BENCHMARK(BM_RawSendRecv)->Arg(64)->Arg(64 * 1024)->UseRealTime();

int main(int argc, char** argv)
{
    benchratio::RunWithRatios(&argc, argv,
                              {{"framing 64-byte message vs raw send/recv", "BM_Framed/64/real_time",
                                "BM_RawSendRecv/64/real_time", false, 2.0},
                               {"framing 64 KiB message vs raw send/recv", "BM_Framed/65536/real_time",
                                "BM_RawSendRecv/65536/real_time", false, 0}});
    return 0;
}
