// Imported first by each page's entry, so it runs before any other of the page's modules: the
// start-up trace's moment when all of the page's first scripts had arrived and been parsed.
performance.mark("quillet-scripts");
