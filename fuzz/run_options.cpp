// AddressSanitizer's defaults for the libFuzzer binaries (not the corpus replays), for runs of
// millions of inputs. Set ASAN_OPTIONS to override them, e.g. to see a whole allocation stack
// when replaying a crash.
//
// Every allocation's stack goes into a depot that is never freed. Qt is built without frame
// pointers, so the fast unwinder reads whatever lies on the stack above a Qt frame, and the
// stacks it records through Qt differ from input to input: the depot grew by kilobytes per
// input, past 1.5 GB in twenty minutes. The allocating function alone is enough to find the
// culprit, and a crash replayed under the sanitizer build shows the rest. A smaller quarantine
// keeps the resident memory flat at some 160 MB; freed memory still waits in it long enough to
// catch a late use within an input.
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=1:quarantine_size_mb=64";
}
