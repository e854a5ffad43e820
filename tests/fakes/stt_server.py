#!/usr/bin/env python3
"""A stand-in for the real-time speech-to-text service: a TLS WebSocket server on 127.0.0.1.

The bearer token picks the scenario, before an optional "#" ("normal", "finished", "error-mid", "close-early",
"no-finish", "garbage", "reset", "ping", "http-401" ...). The hostile ones never finish:
"flood-partial" sends interim tokens every 10 ms, "flood-ping" pings every 5 ms, "flood-final"
sends final tokens of 1 MB one after another, "huge-reply" one 2 MB reply. Every connection appends one JSON line to the
log file with what the client sent: its Authorization header, the configuration message, the
size of each binary message, what came after the finalize message, and the close code received
(1005: a close frame without a status code). Once the configuration message is in, a line
{"opened": token} tells that the session runs. Prints "PORT <n>" once it listens.
"""
import argparse
import asyncio
import http
import json
import logging
import socket
import ssl
import struct
import sys

import websockets
from websockets.datastructures import Headers

FINALIZE = '{"type":"finalize"}'


def tokens(*pieces):
    return json.dumps({"tokens": [{"text": t, "is_final": f} for t, f in pieces]}, ensure_ascii=False)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    # After "reset" the library still tries its closing handshake on the dropped connection.
    logging.getLogger("websockets.server").addFilter(lambda r: "closing handshake failed" not in r.getMessage())
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    def token_of(headers):
        auth = headers.get("Authorization", "")
        return auth[len("Bearer "):] if auth.startswith("Bearer ") else ""

    def scenario_of(headers):
        return token_of(headers).split("#")[0]

    def write_log(record):
        with open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, ensure_ascii=False) + "\n")

    async def process_request(path, headers):
        scenario = scenario_of(headers)
        if path != "/transcribe-websocket" or not scenario:
            write_log({"token": token_of(headers), "path": path, "refused": True})
            return (http.HTTPStatus.NOT_FOUND, Headers(), b"no such place\n")
        if scenario.startswith("http-"):
            write_log({"token": token_of(headers), "authorization": headers.get("Authorization")})
            return (http.HTTPStatus(int(scenario[5:])), Headers(), b"refused\n")
        return None

    async def handler(ws, path=None):
        scenario = scenario_of(ws.request_headers)
        record = {
            "token": token_of(ws.request_headers),
            "authorization": ws.request_headers.get("Authorization"),
            "host": ws.request_headers.get("Host"),
            "config": None,
            "frames": [],
            "finalize": False,
            "after": [],
            "close_code": None,
        }
        async def flood():
            if scenario == "flood-partial":
                while True:
                    await ws.send(tokens(("пока не", False)))
                    await asyncio.sleep(0.01)
            elif scenario == "flood-ping":
                while True:
                    await ws.ping()
                    await asyncio.sleep(0.005)
            elif scenario == "flood-final":
                while True:
                    await ws.send(tokens(("я" * 500_000, True)))
            elif scenario == "huge-reply":
                await ws.send(tokens(("x" * (2 << 20), True)))

        flooding = None
        try:
            record["config"] = await ws.recv()
            write_log({"opened": record["token"]})
            flooding = asyncio.ensure_future(flood())
            while True:
                message = await ws.recv()
                if isinstance(message, bytes):
                    record["frames"].append(len(message))
                    n = len(record["frames"])
                    if scenario == "normal" and n == 1:
                        await ws.send(tokens(("Прив", True), ("ет", True), (" ми", False)))
                    if scenario == "error-mid" and n == 2:
                        await ws.send(tokens(("часть", True)))
                        await ws.send(json.dumps({"error_code": 402, "error_message": "no funds"}))
                    if scenario == "ping" and n == 1:
                        await ws.send(b"\x00\x01")  # binary replies are no text: ignored
                        pong = await ws.ping(b"are you there")
                        await asyncio.wait_for(pong, 5)
                        record["pong"] = True
                    if scenario == "garbage" and n == 1:
                        await ws.send("not json at all")
                    if scenario == "reset" and n == 1:
                        raw = ws.transport.get_extra_info("socket")
                        raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                        ws.transport.abort()
                        record["reset"] = True
                        return
                    continue
                if record["finalize"]:
                    record["after"].append(message)
                    continue
                if message != FINALIZE:
                    record["after"].append(message)
                    continue
                record["finalize"] = True
                if scenario == "normal":
                    await ws.send(tokens((" мир", True), ("<fin>", True)))
                elif scenario in ("finished", "ping"):
                    await ws.send(json.dumps({"tokens": [{"text": " готово ", "is_final": True}], "finished": True}))
                elif scenario == "close-early":
                    await ws.send(tokens(("кусок", True)))
                    await ws.close(1000)
                    break
                # "no-finish": the service never answers the finalize message.
        except websockets.ConnectionClosed:
            pass
        finally:
            if flooding is not None:
                flooding.cancel()
                try:
                    await flooding
                except (asyncio.CancelledError, websockets.ConnectionClosed):
                    pass
            if record["close_code"] is None and ws.close_rcvd is not None:
                record["close_code"] = ws.close_rcvd.code
            write_log(record)

    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context, process_request=process_request,
                                ping_interval=None, max_size=1 << 20) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
