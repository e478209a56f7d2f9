/* Loaded into the test's proxy only (LD_PRELOAD): the proxy resolves a host name that nobody else
 * on this machine can, the way a company proxy knows names the workstation does not. So a request
 * for that name that arrives at the server has passed the proxy.
 *   VERIDOCK_PROXY_HOSTS="name=address[,name=address...]"
 * /etc/hosts stays untouched, and glibc's HOSTALIASES cannot do this: its aliases only feed DNS. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>

typedef int (*GetAddrInfo)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static const char* Mapped(const char* node, char* address, size_t size)
{
    const char* hosts = getenv("VERIDOCK_PROXY_HOSTS");
    const size_t length = node ? strlen(node) : 0;
    for (const char* entry = hosts; entry && *entry && length > 0;) {
        const char* end = strchr(entry, ',');
        const char* equals = strchr(entry, '=');
        if (!end)
            end = entry + strlen(entry);
        if (equals && equals < end && (size_t)(equals - entry) == length && strncasecmp(entry, node, length) == 0 &&
            (size_t)(end - equals - 1) < size) {
            memcpy(address, equals + 1, (size_t)(end - equals - 1));
            address[end - equals - 1] = '\0';
            return address;
        }
        entry = *end ? end + 1 : end;
    }
    return node;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    static GetAddrInfo real;
    if (!real)
        real = (GetAddrInfo)dlsym(RTLD_NEXT, "getaddrinfo");
    char address[64];
    return real(Mapped(node, address, sizeof address), service, hints, result);
}
