import { copyFile, mkdir } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { defineConfig, type Plugin } from "vite";

const require = createRequire(import.meta.url);

// The pages load their fonts from these fixed paths, so they are copied there rather than hashed.
const FONTS: Record<string, string> = {
  "ibm-plex-sans-latin-wght-normal.woff2": "@fontsource-variable/ibm-plex-sans",
  "space-grotesk-latin-wght-normal.woff2": "@fontsource-variable/space-grotesk",
  "poppins-latin-400-normal.woff2": "@fontsource/poppins",
  "poppins-latin-500-normal.woff2": "@fontsource/poppins",
};

function fontFiles(): Plugin {
  let outDir = "dist";
  const sourceOf = (name: string) => join(dirname(require.resolve(`${FONTS[name]}/package.json`)), "files", name);
  return {
    name: "wrenfield-fonts",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = req.url?.match(/^\/fonts\/([^/?]+)$/)?.[1];
        if (!name || !(name in FONTS)) return next();
        res.setHeader("content-type", "font/woff2");
        import("node:fs").then((fs) => fs.createReadStream(sourceOf(name)).pipe(res));
      });
    },
    async writeBundle() {
      await mkdir(join(outDir, "fonts"), { recursive: true });
      await Promise.all(Object.keys(FONTS).map((name) => copyFile(sourceOf(name), join(outDir, "fonts", name))));
    },
  };
}

export default defineConfig({
  root: import.meta.dirname,
  // Absolute asset paths, so a page reloaded at a deep route still finds them.
  base: "/",
  plugins: [fontFiles()],
  resolve: {
    // The sync engine's workspace link may not exist yet in a fresh install; point at its source.
    alias: { "@wrenfield/sync": resolve(import.meta.dirname, "../../packages/sync/src/index.ts") },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, "index.html"),
        popover: resolve(import.meta.dirname, "popover.html"),
      },
      output: {
        // The popover's script keeps the fixed name "popover.js" the shell's pages refer to.
        entryFileNames: (chunk) => (chunk.name === "popover" ? "popover.js" : "assets/[name]-[hash].js"),
      },
    },
  },
});
