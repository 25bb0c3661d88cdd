// The office controls: every page builds its buttons, boxes, lists, tables and messages from
// these, and writes CSS for its own layout only.
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button';
export { Checkbox, type CheckboxProps } from './Checkbox';
export { dayLabelOf } from './dayLabel';
export { Dialog, DialogActions, focusableIn, type DialogProps } from './Dialog';
export { Field, type FieldControl, type FieldProps } from './Field';
export { Card, Panel, type PanelProps } from './Panel';
export { Pill, pillClass, type Tone } from './Pill';
export { RadioGroup, type RadioChoice, type RadioGroupProps } from './RadioGroup';
export { Select, type SelectOption, type SelectProps } from './Select';
export { Skeleton, SkeletonLine } from './Skeleton';
export { StatusBox, type StatusBoxProps, type StatusTone } from './StatusBox';
export { EmptyRow, LoadingRows, RowActions, Table, type TableProps } from './Table';
export { Tabs, type TabChoice, type TabsProps } from './Tabs';
export {
  DATE_NOT_REAL,
  dateFromText,
  DateInput,
  type DateInputProps,
  MoneyInput,
  NumberInput,
  SearchInput,
  TextArea,
  TextInput,
  type NumberInputProps,
  type TextAreaProps,
  type TextInputProps,
} from './TextInput';
export { Toast, type ToastProps } from './Toast';
