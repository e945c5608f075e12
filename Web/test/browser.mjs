// Debian's Chromium, headless, with WebGL 2 through SwiftShader (no GPU needed).
import puppeteer from 'puppeteer-core';

export function launch() {
  return puppeteer.launch({
    executablePath: process.env.TAXI_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           // root (CI containers) cannot use Chromium's sandbox
           ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
}
