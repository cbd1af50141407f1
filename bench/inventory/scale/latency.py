#!/usr/bin/env python3
"""p50 and p99 of single page requests, one keep-alive connection per page.

usage: latency.py PORT TOKEN ORGANIZATION REQUESTS NAME=PATH...
"""
import http.client
import statistics
import sys
import time


def measure(port, headers, path, requests):
    connection = http.client.HTTPConnection("127.0.0.1", port)
    samples = []
    for i in range(requests + requests // 10):
        start = time.perf_counter()
        connection.request("GET", path, headers=headers)
        response = connection.getresponse()
        body = response.read()
        elapsed = time.perf_counter() - start
        if response.status != 200:
            sys.exit(f"{path}: {response.status} {body[:200]!r}")
        if i >= requests // 10:  # the first tenth warms up
            samples.append(elapsed * 1000)
    connection.close()
    samples.sort()
    return (statistics.median(samples),
            samples[min(len(samples) - 1, int(len(samples) * 0.99))])


def main():
    port, token, organization, requests = sys.argv[1:5]
    headers = {"Authorization": f"Bearer {token}",
               "X-Organization-ID": organization}
    print(f"{'page':<34} {'p50 ms':>8} {'p99 ms':>8}")
    for page in sys.argv[5:]:
        name, path = page.split("=", 1)
        p50, p99 = measure(int(port), headers, path, int(requests))
        print(f"{name:<34} {p50:8.1f} {p99:8.1f}")


main()
