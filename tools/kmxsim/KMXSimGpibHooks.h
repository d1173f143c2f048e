#pragma once

// The interface between the GPIB stand-in library and a simulator core in the same process.
extern "C" {

struct KMXSimGpibHooks
{
    void* context;
    // The number of bytes the listener took (fewer: the write timed out after them).
    long (*write)(void* context, const char* bytes, long length);
    long (*read)(void* context, char* bytes, long length, int timeoutMs);
    void (*clear)(void* context);
    void (*local)(void* context);
};

typedef int (*KMXSimGpibAttachFn)(int board, int pad, const KMXSimGpibHooks* hooks);
typedef void (*KMXSimGpibDetachFn)(int board, int pad);
}
