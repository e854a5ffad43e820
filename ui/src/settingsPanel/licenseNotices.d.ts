/** The open-source notices, generated when the web UI is built (tools/notices). */
declare module "virtual:license-notices" {
  const text: string;
  export default text;
}
