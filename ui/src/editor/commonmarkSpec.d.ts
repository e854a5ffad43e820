/** The CommonMark spec's examples as the commonmark-spec package exports them (used by a reference test). */
declare module "commonmark-spec" {
  const spec: { tests: { markdown: string; html: string; section: string; number: number }[] };
  export default spec;
}
