// Plug-in message framing over a loopback connection, beside a raw send/recv of the same
// bytes (frame head, payload and end marker as one buffer) in the same run: the difference is
// what the five-part framing with its transfer loops costs.
#include "core/WTMessage.h"
#include "core/WTSocket.h"

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
