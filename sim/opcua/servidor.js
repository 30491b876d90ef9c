#!/usr/bin/env node
// Asuan conveyor controller simulator: an OPC UA tag server (security None, anonymous) holding the
// station-ready tag, the data-ready tag and the 32 data tags of a box's reading.
//
//   sim_opcua [--port PORT] [--control PORT] [--ident NAME] [--read NAME] [--write NAME] [--pki DIR]
//             [--token-lifetime MS] [--codes FILE] [--every MS]
//
// Tags are ns=1;s=<name>: by default "Write" (station ready), "Ident" (data ready) and "Tag[0]" to
// "Tag[31]" (one character code each, 0 after the reading's end), all Int32. Lines on stdout:
// "CONTROL <port>", "TCP <port>", "READY", and "WRITE <tag> <value>" for every write by a client.
// Commands on stdin or the control port: box TEXT (1 to 32 characters: fills the data tags and sets
// the data-ready tag to 1) | set TAG VALUE | quit.
// A file holds one box text a line. Every --every ms the next one is put in the tags as by the box
// command, but only once the station has taken the previous one (the data-ready tag back at 0), so
// none is overwritten unread. Each is shown as "SENT <line>", and "END" once the last one was taken.
"use strict";

const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const readline = require("readline");
const { OPCUAServer } = require("node-opcua-server");
const { OPCUACertificateManager } = require("node-opcua-certificate-manager");
const { Variant, DataType } = require("node-opcua-variant");
const { StatusCodes } = require("node-opcua-status-code");

function option(name, fallback) {
    const i = process.argv.indexOf("--" + name);
    return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

function say(line) {
    process.stdout.write(line + "\n");
}

const kDataTags = 32;
const names = {
    write: option("write", "Write"),
    ident: option("ident", "Ident"),
    read: option("read", "Tag"),
};
const values = new Map();
values.set(names.write, 0);
values.set(names.ident, 0);
for (let i = 0; i < kDataTags; ++i) values.set(`${names.read}[${i}]`, 0);

// A private PKI per run unless told: parallel runs must not share a folder being created.
const ownPki = !option("pki");
const pki = option("pki") || fs.mkdtempSync(path.join(os.tmpdir(), "sim-opcua-"));

function addTags(server) {
    const addressSpace = server.engine.addressSpace;
    const ns = addressSpace.getOwnNamespace();
    const folder = ns.addFolder(addressSpace.rootFolder.objects, { browseName: "Asuan" });
    for (const name of values.keys()) {
        ns.addVariable({
            componentOf: folder,
            browseName: name,
            nodeId: `s=${name}`,
            dataType: "Int32",
            minimumSamplingInterval: 100,
            value: {
                get: () => new Variant({ dataType: DataType.Int32, value: values.get(name) }),
                set: (variant) => {
                    values.set(name, variant.value);
                    say(`WRITE ${name} ${variant.value}`);
                    return StatusCodes.Good;
                },
            },
        });
    }
}

// The box's characters in the data tags, then data ready.
function showBox(text) {
    for (let i = 0; i < kDataTags; ++i) values.set(`${names.read}[${i}]`, i < text.length ? text.charCodeAt(i) : 0);
    values.set(names.ident, 1);
}

function validBox(text) {
    return text.length >= 1 && text.length <= kDataTags;
}

function loadBoxes(file) {
    const boxes = fs
        .readFileSync(file, "latin1")
        .split("\n")
        .map((l) => l.trim())
        .filter((l) => l !== "");
    const bad = boxes.find((b) => !validBox(b));
    if (bad !== undefined) throw new Error(`not a box of 1 to ${kDataTags} characters: ${bad}`);
    return boxes;
}

function feed(boxes, everyMs) {
    const timer = setInterval(() => {
        if (values.get(names.ident) !== 0) return;
        if (boxes.length === 0) {
            clearInterval(timer);
            return say("END");
        }
        const box = boxes.shift();
        showBox(box);
        say("SENT " + box);
    }, everyMs);
}

function command(line, answer) {
    const text = line.replace(/\r?\n$/, "");
    const space = text.indexOf(" ");
    const verb = space < 0 ? text.trim() : text.slice(0, space);
    const arg = space < 0 ? "" : text.slice(space + 1);
    if (verb === "box") {
        if (!validBox(arg)) return answer("ERROR box takes 1 to 32 characters");
        showBox(arg);
        return answer("OK box");
    }
    if (verb === "set") {
        const [tag, value] = arg.split(" ");
        if (!values.has(tag) || !/^-?\d+$/.test(value || "")) return answer("ERROR set TAG INTEGER");
        values.set(tag, parseInt(value, 10));
        return answer("OK set");
    }
    if (verb === "quit") {
        answer("OK quit");
        return stop();
    }
    if (verb !== "") answer("ERROR unknown command " + verb);
}

let server;
async function stop() {
    try {
        if (server) await server.shutdown(0);
    } finally {
        if (ownPki) fs.rmSync(pki, { recursive: true, force: true });
        process.exit(0);
    }
}

// Fails at once when the port is taken: the server itself would find out only after seconds of set-up.
function probePort(port) {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once("error", reject);
        probe.listen(port, "127.0.0.1", () => probe.close(resolve));
    });
}

async function main() {
    const boxes = option("codes") ? loadBoxes(option("codes")) : [];
    const control = option("control");
    if (control !== undefined) {
        const listener = net.createServer((socket) => {
            readline.createInterface({ input: socket }).on("line", (l) => command(l, say));
        });
        await new Promise((resolve) => listener.listen(Number(control), "127.0.0.1", resolve));
        say(`CONTROL ${listener.address().port}`);
    }
    const port = Number(option("port", "48400"));
    await probePort(port);
    const certificates = (name) =>
        new OPCUACertificateManager({ rootFolder: path.join(pki, name), automaticallyAcceptUnknownCertificate: true });
    server = new OPCUAServer({
        host: "127.0.0.1",
        port,
        allowAnonymous: true,
        // The longest secure channel token it grants (clients must renew before it runs out).
        defaultSecureTokenLifetime: Number(option("token-lifetime", "600000")),
        serverCertificateManager: certificates("server"),
        userCertificateManager: certificates("user"),
    });
    await server.initialize();
    addTags(server);
    await server.start();
    readline.createInterface({ input: process.stdin }).on("line", (l) => command(l, say));
    say(`TCP ${port}`);
    const every = Number(option("every", "0"));
    if (every > 0) feed(boxes, every);
    say("READY");
}

process.on("SIGTERM", stop);
process.on("SIGINT", stop);
main().catch((e) => {
    if (e.code === "EADDRINUSE") {
        say(`ERROR cannot listen on ${e.address}:${e.port}: address in use`);
    } else {
        console.error(e);
        say(`ERROR ${e.message}`);
    }
    if (ownPki) fs.rmSync(pki, { recursive: true, force: true });
    process.exit(1);
});
