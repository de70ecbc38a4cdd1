#pragma once

/// How a program with a window ends when memory runs out where nothing can
/// say so in a box any more, because the toolkit itself could not have it.
/// Built without exceptions, the toolkit is left half unwound by a
/// std::bad_alloc, or crashes on a null that the allocator gave its C parts;
/// either way the program ends with one line on standard error and exit
/// status 1, never with an abort or a crash.
namespace outofmemory {

/// From now on, a std::bad_alloc that nothing catches (std::terminate) ends
/// the program so; and, under a limit on the address space, so does a crash
/// (SIGSEGV, SIGBUS) while that space is all but used up: a null from the
/// allocator in code that does not look for one. Any other crash stays what
/// it was. `line` is what is said, its newline included; kept, not copied.
void endWhenExhausted(const char* line);

/// Ends the program so now (the line of endWhenExhausted()).
[[noreturn]] void end();

}  // namespace outofmemory
