// The page's figures in Debian's Chromium: a model read and converted to GLB in the page, its
// first drawing after the drop, and the frame rate while it is orbited (new drawings shown
// over 60 requestAnimationFrame frames), beside the native converter's time.
//   node bench/web_page.mjs SITE CONVERT MODEL [MODULES]
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const [site, convertExe, model, modules] = process.argv.slice(2);
const puppeteer = createRequire(path.resolve(modules || path.join(site, "..", "web-tools"), "x.js"))("puppeteer-core");

function nativeSeconds() {
    const out = fs.mkdtempSync("/tmp/mw-bench-");
    let best = Infinity;
    for (let i = 0; i < 5; i++) {
        const t = process.hrtime.bigint();
        execFileSync(convertExe, [model, path.join(out, "t.glb")]);
        best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
    }
    fs.rmSync(out, { recursive: true });
    return best;
}

const port = 19000 + (process.pid % 1000);
const server = spawn("python3", ["-m", "http.server", String(port), "-b", "127.0.0.1", "-d", site], { stdio: "ignore" });
const args = ["--headless=new", "--disable-gpu"];
if (process.getuid() === 0) args.push("--no-sandbox");
await new Promise((r) => setTimeout(r, 500));
const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", args, headless: true });
try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 800 });
    await page.goto(`http://127.0.0.1:${port}/index.html`);
    await page.waitForSelector("body[data-state=ready]");
    const input = await page.$("#files");
    const results = [];
    for (let run = 0; run < 3; run++) {
        await page.evaluate(() => { document.body.dataset.state = "opening"; window.dropAt = 0; });
        // From the moment the file is given to the input.
        await page.evaluate(() => {
            document.getElementById("files").addEventListener("change", () => { window.dropAt = performance.now(); }, { once: true, capture: true });
        });
        await input.uploadFile(model);
        await page.waitForSelector("body[data-state=drawn], body[data-state=failed]", { timeout: 120000 });
        if (await page.evaluate(() => document.body.dataset.state) === "failed") throw new Error(await page.$eval("#error", (e) => e.textContent));
        const r = await page.evaluate(async () => {
            const p = window.meshwrightPage;
            const firstDraw = performance.now() - window.dropAt;
            const readMs = p.model.readMs;
            const t = performance.now();
            const a = await p.convert("glb", []);
            const convertMs = performance.now() - t;
            // Orbit: the view turns on while each drawing comes back; over 60 animation
            // frames, count those that show a new drawing.
            const frames = 60;
            let shown = 0, turning = true, fresh = false;
            const spin = (async () => {
                while (turning) {
                    p.view.yaw += 3;
                    await p.draw();
                    fresh = true;
                }
            })();
            const started = performance.now();
            for (let i = 0; i < frames; i++) {
                await new Promise((resolve) => requestAnimationFrame(resolve));
                if (fresh) shown++;
                fresh = false;
            }
            const elapsed = (performance.now() - started) / 1000;
            turning = false;
            await spin;
            const fps = shown / elapsed;
            return { firstDraw, readMs, convertMs, ok: a.ok, fps, drawMs: p.lastDrawMs,
                size: [document.getElementById("view").width, document.getElementById("view").height] };
        });
        results.push(r);
    }
    const native = nativeSeconds();
    const best = (k) => Math.min(...results.map((r) => r[k]));
    const wasm = fs.statSync(path.join(site, "meshwright.wasm")).size;
    const gz = (f) => execFileSync("gzip", ["-9c", path.join(site, f)]).length;
    console.log(`model: ${model}`);
    console.log(`wasm+js gzipped: ${gz("meshwright.wasm")} + ${gz("meshwright.js")} = ${((gz("meshwright.wasm") + gz("meshwright.js")) / 1e6).toFixed(2)} MB (wasm ${wasm} bytes unpacked)`);
    console.log(`native read+GLB: ${native.toFixed(0)} ms (best of 5)`);
    const page = best("readMs") + best("convertMs");
console.log(`page read: ${best("readMs").toFixed(0)} ms; GLB write: ${best("convertMs").toFixed(0)} ms; read+GLB ${page.toFixed(0)} ms = ${(page / native).toFixed(1)}x native`);
    console.log(`first drawing after the drop: ${best("firstDraw").toFixed(0)} ms (canvas ${results[0].size.join("x")})`);
    console.log(`orbit: ${Math.max(...results.map((r) => r.fps)).toFixed(1)} frames/s (one frame drawn in ${results.at(-1).drawMs.toFixed(0)} ms)`);
} finally {
    await browser.close();
    server.kill();
}
