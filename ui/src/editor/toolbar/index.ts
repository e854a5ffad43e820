export { FormatToolbar, type FormatToolbarProps } from "./FormatToolbar";
export { SelectionBar, type SelectionBarProps } from "./SelectionBar";
export { TextColorButton, type TextColorButtonProps } from "./TextColorButton";
export { TableSizePicker, type TableSizePickerProps } from "./TableSizePicker";
export { FormatMenuButton, type FormatMenuButtonProps } from "./FormatMenuButton";
export { CommandButton, commandTitle, type ViewGetter } from "./CommandButton";
export {
  placeSelectionBar,
  selectionBarPosition,
  visibleGroupCount,
  rememberedTextColor,
  type BarPosition,
} from "./layout";
