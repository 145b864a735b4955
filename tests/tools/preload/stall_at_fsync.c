/* Loaded into tkr-tool by the tests (LD_PRELOAD) to hold it at a known
 * moment: the first fsync of a file whose path holds TK_STALL_AT waits
 * until a signal comes, after making the file TK_STALL_READY so that the
 * test knows it waits. The fsync itself is then done as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int fsync(int fd) {
    static int stalled = 0;
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    const char* at = getenv("TK_STALL_AT");
    const char* ready = getenv("TK_STALL_READY");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (!stalled && at && ready && n > 0) {
        path[n] = '\0';
        if (strstr(path, at)) {
            /* Blocked until the wait, so that a signal sent as soon as the
             * file is there is not lost before it. */
            sigset_t block, before;
            sigemptyset(&block);
            sigaddset(&block, SIGINT);
            sigaddset(&block, SIGTERM);
            sigaddset(&block, SIGHUP);
            sigprocmask(SIG_BLOCK, &block, &before);
            stalled = 1;
            close(open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            sigsuspend(&before);
            sigprocmask(SIG_SETMASK, &before, NULL);
        }
    }
    return real(fd);
}
